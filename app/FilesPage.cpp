/*
 * Shows the files of the video folder in two views built from the same items_ vector: a report
 * tree with three sortable columns and an icon list, with only one of them visible at a time. Row
 * i of each view is items_[i], so selection indices from either view index items_ directly, and
 * every change to items_ is followed by Render to keep that true. Each command is reachable from
 * both the context menu and a side button, and both are wired to the same member function.
 * Deletions pass the path returned by the beingWritten callback to DeleteUnlessBeingWritten.
 */
#include "app/FilesPage.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace orvanta {

namespace {

// ImageList1: a film strip for recordings, a photo for snapshots (24 x 24).
QIcon FileImage(int image) {
  // Image 0 draws a dark frame with a red play triangle and image 1 a blue body with a white
  // circle. Any other value gives a fully transparent icon.
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  if (image == 0) {
    p.setBrush(QColor(30, 41, 59));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 4, 20, 16), 2, 2);
    p.setBrush(QColor(239, 68, 68));
    p.drawPolygon(QPolygonF({QPointF(9, 8), QPointF(9, 16), QPointF(16, 12)}));
  } else if (image == 1) {
    p.setBrush(QColor(37, 99, 235));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 6, 20, 14), 2, 2);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(8, 9, 8, 8));
  }
  return QIcon(pixmap);
}

// The error_code overload makes an unreadable path count as missing instead of throwing.
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

} // namespace

FilesPage::FilesPage(QWidget* parent, std::function<std::string()> folder, std::function<std::string()> beingWritten)
    : QWidget(parent), folder_(std::move(folder)), beingWritten_(std::move(beingWritten)) {
  setObjectName("FilesPage");
  setGeometry(0, 0, 609, 329);
  auto* title = new QLabel(QString::fromUtf8("录像及拍照文件列表"), this);
  title->setGeometry(14, 8, 200, 20);
  report_ = new QTreeWidget(this);
  report_->setObjectName("ListView1");
  report_->setGeometry(14, 32, 480, 260);
  report_->setRootIsDecorated(false);
  report_->setSelectionMode(QAbstractItemView::SingleSelection);
  report_->setSelectionBehavior(QAbstractItemView::SelectRows);
  report_->setHeaderLabels({QString::fromUtf8("文件名"), QString::fromUtf8("时间"), QString::fromUtf8("大小(KB)")});
  report_->setColumnWidth(0, 200);
  report_->setColumnWidth(1, 150);
  report_->setColumnWidth(2, 100);
  report_->header()->setSectionsClickable(true);
  connect(report_->header(), &QHeaderView::sectionClicked, this, &FilesPage::ListView1ColumnClick);
  icons_ = new QListWidget(this);
  icons_->setObjectName("ListView1Icons");
  icons_->setGeometry(report_->geometry());
  icons_->setViewMode(QListView::IconMode);
  icons_->setIconSize(QSize(24, 24));
  icons_->setResizeMode(QListView::Adjust);
  icons_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Both views get the same context menu and double-click action, so the commands work whichever
  // style is shown.
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(icons_)}) {
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
      menu_->popup(view->viewport()->mapToGlobal(at));
    });
    connect(view, &QAbstractItemView::doubleClicked, this, [this] { OpenSelected(); });
  }
  count_ = new QLabel(this);
  count_->setObjectName("Label_count");
  count_->setGeometry(14, 298, 80, 20);
  menu_ = new QMenu(this);
  menu_->setObjectName("PopupMenu2");
  const struct {
    const char* item;
    const char* button;
    const char* menuText;
    const char* buttonText;
    void (FilesPage::*run)();
  } commands[] = {{"MenuItem1", "BitBtn3", "打开（文件）", "播放", &FilesPage::OpenSelected},
                  {"MenuItem2", "BitBtn5", "删除选定项目", "删除", &FilesPage::DeleteSelected},
                  {"MenuItem3", "BitBtn4", "打开文件夹", "定位", &FilesPage::LocateSelected},
                  {"MenuItem4", "BitBtn6", "全部删除", "清空", &FilesPage::DeleteAll}};
  // Heights follow the order of commands[]: open 32, delete 104, locate 68, delete all 140. On
  // screen the buttons therefore read open, locate, delete, delete all.
  const int buttonY[] = {32, 104, 68, 140};
  for (int i = 0; i < 4; ++i) {
    QAction* action = menu_->addAction(QString::fromUtf8(commands[i].menuText));
    action->setObjectName(commands[i].item);
    connect(action, &QAction::triggered, this, commands[i].run);
    auto* button = new QPushButton(QString::fromUtf8(commands[i].buttonText), this);
    button->setObjectName(commands[i].button);
    button->setGeometry(510, buttonY[i], 85, 28);
    connect(button, &QPushButton::clicked, this, commands[i].run);
  }
  // Starts in the icon view (style 0).
  ApplyListStyle(0);
}

void FilesPage::Render() {
  report_->clear();
  icons_->clear();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const FileItem& f = items_[i];
    auto* row = new QTreeWidgetItem(report_, {QString::fromStdString(f.caption), QString::fromStdString(f.time),
                                              QString::fromStdString(f.size)});
    row->setIcon(0, FileImage(f.image));
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    auto* icon = new QListWidgetItem(FileImage(f.image), QString::fromStdString(f.caption), icons_);
    icon->setData(Qt::UserRole, static_cast<int>(i));
  }
  UpdateCount();
}

void FilesPage::UpdateCount() { count_->setText(QString::number(static_cast<int>(items_.size()))); }

void FilesPage::RefillFilesList() {
  const std::string folder = folder_();
  // Without a session the current list is left as it was rather than cleared.
  if (folder.empty()) return;
  items_ = ListVideoFolder(folder);
  // ColumnFlags[1] is fed through FlipSortFlags again on every refill, not only the first.
  ListView1ColumnClick(1);  // newest first after the first refill: the time column reversed
}

void FilesPage::AddNewFile(const std::string& path) {
  // New files go to the top without re-sorting, whatever column and direction are current.
  items_.insert(items_.begin(), MakeFileItem(path));
  Render();
}

void FilesPage::ListView1ColumnClick(int column) {
  // Only columns 0 to 2 exist; any other index is ignored and leaves the flags untouched.
  if (column < 0 || column > 2) return;
  SortColumn = column;
  ColumnFlags[column] = FlipSortFlags(ColumnFlags[column]);
  // stable_sort keeps the previous order among items that compare equal under the new column, so
  // the earlier sort acts as a tie-breaker.
  std::stable_sort(items_.begin(), items_.end(), [this](const FileItem& a, const FileItem& b) {
    return CompareFileItems(a, b, SortColumn, ColumnFlags[SortColumn]) < 0;
  });
  Render();
}

void FilesPage::ApplyListStyle(int style) {
  // Any value other than 1 falls back to the icon view.
  style_ = style == 1 ? 1 : 0;
  report_->setVisible(style_ == 1);
  icons_->setVisible(style_ == 0);
}

void FilesPage::Select(int row) {
  report_->clearSelection();
  icons_->clearSelection();
  // Both views are cleared first, so an out-of-range row leaves nothing selected. A row that is in
  // range exists in both views, because Render builds them together from items_.
  if (row < 0 || row >= static_cast<int>(items_.size())) return;
  report_->topLevelItem(row)->setSelected(true);
  icons_->item(row)->setSelected(true);
}

std::vector<int> FilesPage::SelectedRows() const {
  std::vector<int> rows;
  // Only the visible view's selection counts.
  if (style_ == 1) {
    for (int i = 0; i < report_->topLevelItemCount(); ++i) {
      if (report_->topLevelItem(i)->isSelected()) rows.push_back(i);
    }
  } else {
    for (int i = 0; i < icons_->count(); ++i) {
      if (icons_->item(i)->isSelected()) rows.push_back(i);
    }
  }
  return rows;
}

void FilesPage::OpenSelected() {
  const auto rows = SelectedRows();
  // Walks from the last selected row and opens the first one whose file still exists. Missing
  // files are skipped without any message.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const std::string& path = items_[static_cast<std::size_t>(*it)].path;
    if (!Exists(path)) continue;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    return;
  }
}

void FilesPage::LocateSelected() {
  // Uses the first selected row whose file exists and stops after it.
  for (int row : SelectedRows()) {
    const std::string& path = items_[static_cast<std::size_t>(row)].path;
    if (!Exists(path)) continue;
    // The file manager shows the file selected; without one on the session bus, the folder opens.
    const QString url = QUrl::fromLocalFile(QString::fromStdString(path)).toString();
    QDBusInterface manager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1");
    // When the interface is not valid, an error reply is built locally, so that case and a failed
    // call both take the same fallback.
    const QDBusMessage reply = manager.isValid() ? manager.call("ShowItems", QStringList{url}, QString())
                                                 : QDBusMessage::createError("none", "no file manager");
    if (reply.type() == QDBusMessage::ErrorMessage) {
      // The fallback opens the folder that contains the file, not the file itself.
      QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absolutePath()));
    }
    return;
  }
}

void FilesPage::DeleteSelected() {
  const auto rows = SelectedRows();
  // Fetched once, so every deletion in the loop uses the same path.
  const std::string keep = beingWritten_();
  // SelectedRows is ascending, so erasing from the highest index down keeps the lower indices
  // valid; for example, rows {1, 3} erase 3 and then 1. The list entry is erased whatever
  // DeleteUnlessBeingWritten does with the file.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    DeleteUnlessBeingWritten(items_[static_cast<std::size_t>(*it)].path, keep);
    items_.erase(items_.begin() + *it);
  }
  Render();
}

void FilesPage::DeleteAll() {
  const std::string keep = beingWritten_();
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) DeleteUnlessBeingWritten(it->path, keep);
  // The list is emptied after every path has been handed to DeleteUnlessBeingWritten.
  items_.clear();
  Render();
}

} // namespace orvanta
