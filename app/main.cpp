/*
 * Builds the application and returns RunProgram's result as the exit code.
 */
#include <QApplication>

#include "app/Application.h"
#include "app/Startup.h"

int main(int argc, char** argv) {
  orvanta::Application app(argc, argv);
  return orvanta::RunProgram(app);
}
