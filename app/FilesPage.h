#pragma once
// Page 4 of the main window: the recordings and snapshots of the video folder, in an icon view
// or a report view with three sortable columns; open, locate, delete, delete all.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "settings/StorageRetention.h"

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QTreeWidget;

namespace orvanta {

class FilesPage : public QWidget {
  Q_OBJECT

public:
  // `folder` gives the video folder (empty: no session), `beingWritten` the file nobody may delete.
  FilesPage(QWidget* parent, std::function<std::string()> folder, std::function<std::string()> beingWritten);

  void RefillFilesList();
  void AddNewFile(const std::string& path);
  void ListView1ColumnClick(int column);
  void ApplyListStyle(int style);  // 0 icons, 1 report
  void OpenSelected();             // MenuItem1 / BitBtn3
  void LocateSelected();           // MenuItem3 / BitBtn4
  void DeleteSelected();           // MenuItem2 / BitBtn5
  void DeleteAll();                // MenuItem4 / BitBtn6

  const std::vector<FileItem>& Items() const { return items_; }
  void Select(int row);  // for tests and the views
  int SortColumn = 0;
  int ColumnFlags[3] = {kSortAscending, kSortAscending, kSortAscending | kSortNumeric};

private:
  void Render();
  std::vector<int> SelectedRows() const;
  void UpdateCount();

  std::function<std::string()> folder_;
  std::function<std::string()> beingWritten_;
  std::vector<FileItem> items_;
  int style_ = 0;
  QTreeWidget* report_;
  QListWidget* icons_;
  QLabel* count_;
  QMenu* menu_;
};

} // namespace orvanta
