// SPDX-License-Identifier: GPL-2.0-or-later
#include "myfilesystemmodel.h"

#include <algorithm>
#include <mutex>
#include <pwd.h>
#include <sys/inotify.h>
#include <unordered_map>

#include <QCommonStyle>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QMimeDatabase>

#include "dirload.h"
#include "dirreader.h"
#include "fsnode.h"
#include "listingsource.h"
#include "namebytes.h"

namespace {

// How long one event-loop turn may spend handing rows to the views or applying changes.
const qint64 batchBudgetNs = 4 * 1000 * 1000;
// Content changes of one file come in bursts (each write of an append); they are applied at
// most this often.
const int changeDelayMs = 100;
// How often a directory that cannot be watched is looked at while it is shown.
const int pollIntervalMs = 2000;
// From this many rows on, a sort runs on a pool thread and the rows move when it is done.
const size_t asyncSortRows = 5000;
// Rows handed over between two looks at the clock.
const size_t batchStep = 4096;
// New entries of one folder looked at before they go in as rows: a look may cost a stat.
const int appearRun = 1024;

int alignmentOf(int column)
{
    return column == 0 ? Qt::AlignLeft : Qt::AlignRight;
}

bool isDotDot(const QByteArray &name)
{
    return name.size() == 2 && name.at(0) == '.' && name.at(1) == '.';
}

// Leaves out the name, since merge has already paired the two entries by it.
bool sameAttributes(const DirEntry &a, const DirEntry &b)
{
    return a.size == b.size && a.mtime == b.mtime && a.uid == b.uid && a.mode == b.mode
           && a.dir == b.dir && a.link == b.link;
}

// On the reader's thread: the nodes of a read's entries, their index by name and their
// totals (".." counts in none; a folder's own size is no part of the bytes). dir is only
// stored, never followed: it may be gone by the time the nodes reach the GUI thread, which then
// drops them unseen. Making a large folder's nodes takes longer than reading it would on one
// thread, so they are made in chunks beside each other; the index is one table and is filled
// on this thread.
void prepareNodes(FsNode *dir, std::vector<DirEntry> &entries, FsRead &read)
{
    const size_t n = entries.size();
    read.nodes.resize(n);
    std::mutex mutex;
    DirReader::forChunks(n, [&](size_t begin, size_t end) {
        qint64 dirs = 0;
        qint64 files = 0;
        qint64 bytes = 0;
        for (size_t i = begin; i < end; ++i) {
            auto node = std::make_unique<FsNode>();
            node->entry = std::move(entries[i]);
            node->parent = dir;
            node->iRowHint = int(i);
            if (!isDotDot(node->entry.name)) {
                if (node->entry.dir) {
                    ++dirs;
                } else {
                    ++files;
                    bytes += node->entry.size;
                }
            }
            read.nodes[i] = std::move(node);
        }
        const std::lock_guard<std::mutex> lock(mutex);
        read.iDirs += dirs;
        read.iFiles += files;
        read.iBytes += bytes;
    });
    read.names.reserve(int(n));
    for (const std::unique_ptr<FsNode> &node : read.nodes)
        read.names.insert(node->entry.name, node.get());
    entries.clear();
}

} // namespace

myFileSystemModel::myFileSystemModel(std::unique_ptr<ListingSource> source)
    : QAbstractItemModel(nullptr)
    , pSource(std::move(source))
    , pRoot(new FsNode)
{
    FsDir *top = ensureDir(pRoot.get());
    top->state = FsDir::Read;
    auto slash = std::make_unique<FsNode>();
    slash->entry.name = QByteArrayLiteral("/");
    slash->entry.text = QStringLiteral("/");
    slash->entry.dir = true;
    slash->parent = pRoot.get();
    top->names.insert(slash->entry.name, slash.get());
    top->rows.push_back(std::move(slash));
    timerBatches.setSingleShot(true);
    timerBatches.setInterval(0);
    connect(&timerBatches, &QTimer::timeout, this, &myFileSystemModel::pumpBatches);
    timerEvents.setSingleShot(true);
    timerEvents.setInterval(0);
    connect(&timerEvents, &QTimer::timeout, this, &myFileSystemModel::applyEvents);
    timerChanged.setSingleShot(true);
    timerChanged.setInterval(changeDelayMs);
    connect(&timerChanged, &QTimer::timeout, this, &myFileSystemModel::flushChanged);
    connect(pSource.get(), &ListingSource::changed, this, &myFileSystemModel::watchEvents);
    timerPoll.setInterval(pollIntervalMs);
    connect(&timerPoll, &QTimer::timeout, this, &myFileSystemModel::poll);
    iconFolder
        = QIcon::fromTheme(QStringLiteral("folder"), iconProvider.icon(QFileIconProvider::Folder));
    iconFile = iconProvider.icon(QFileIconProvider::File);
    iconLink = QCommonStyle().standardIcon(QStyle::SP_CommandLink);
    iconOpen = QIcon::fromTheme(QStringLiteral("folder-open"), QIcon());
}

// Pool threads still reading for this model must not post to it once it is gone. A panel
// makes a new model at each change of directory, and the rows of the one it leaves are freed
// on a pool thread.
myFileSystemModel::~myFileSystemModel()
{
    // Has to come first: it finds the loads and watches to drop through the tree, which the next
    // line gives away to another thread.
    forgetDir(pRoot.get());
    DirLoad::discard(std::shared_ptr<FsNode>(std::move(pRoot)));
}

// The views still see four columns, as columnCount is fixed; those from n on have no header and no
// text.
void myFileSystemModel::setColumns(int n)
{
    iColumns = n;
}

// Takes over three of the filter's bits and ignores the rest. Rows already there stay: the options
// count for reads started and entries examined from now on.
void myFileSystemModel::setFilter(QDir::Filters filters)
{
    options.bDirsOnly = !(filters & QDir::Files);
    options.bNoLinks = filters & QDir::NoSymLinks;
    options.bDotDot = !(filters & QDir::NoDotDot);
}

FsDir *myFileSystemModel::ensureDir(FsNode *node)
{
    if (!node->dir) {
        const QByteArray path = pathOf(node);
        node->dir = std::make_unique<FsDir>();
        node->dir->baPath = path;
    }
    return node->dir.get();
}

// ---- paths and indexes ----

QByteArray myFileSystemModel::pathOf(const FsNode *node) const
{
    if (!node || node == pRoot.get())
        return QByteArray();
    if (node->dir)
        return node->dir->baPath;
    if (node->parent == pRoot.get())
        return node->entry.name;
    return NameBytes::join(pathOf(node->parent), node->entry.name);
}

// An index carries the node of its parent directory and a row in it, not the node itself. An index
// whose row has since fallen off the end gives null, but the parent node it points to must still
// be alive.
FsNode *myFileSystemModel::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const auto *parent = static_cast<const FsNode *>(index.internalPointer());
    if (!parent->dir || size_t(index.row()) >= parent->dir->rows.size())
        return nullptr;
    return parent->dir->rows[size_t(index.row())].get();
}

// Tries the remembered row, then a binary search, then every row, and remembers what it finds.
// After an insertion at row 3 the node hinted at 5 stands at 6, so the hint fails and the search
// corrects it. The result is -1 for a node that is hidden or not handed over yet.
int myFileSystemModel::rowOf(const FsNode *node) const
{
    const auto &rows = node->parent->dir->rows;
    const int hint = node->iRowHint;
    if (hint >= 0 && size_t(hint) < rows.size() && rows[size_t(hint)].get() == node)
        return hint;
    if (node->bHidden)
        return -1;
    // The rows stand in the model's order but while a sort is under way: a row is found by
    // its own entry, and only when that fails by looking at every row.
    const EntryOrder &order = options.order;
    auto it = std::lower_bound(rows.begin(), rows.end(), node->entry,
                               [&order](const std::unique_ptr<FsNode> &n, const DirEntry &e) {
                                   return order(n->entry, e);
                               });
    if (it != rows.end() && it->get() == node) {
        node->iRowHint = int(it - rows.begin());
        return node->iRowHint;
    }
    for (size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].get() == node) {
            node->iRowHint = int(row);
            return int(row);
        }
    }
    return -1;
}

// Invalid for the invisible root, and also for a node without a row. The index stores the parent's
// node, as nodeOf expects.
QModelIndex myFileSystemModel::indexOf(const FsNode *node, int column) const
{
    if (!node || node == pRoot.get())
        return QModelIndex();
    const int row = rowOf(node);
    return row < 0 ? QModelIndex() : createIndex(row, column, node->parent);
}

FsNode *myFileSystemModel::child(FsNode *dir, const QByteArray &name) const
{
    FsNode *node = named(dir, name);
    if (!node || node->bHidden)
        return nullptr;
    // A name of a read still being handed over may not be a row yet.
    if (dir->dir->state == FsDir::Batching && rowOf(node) < 0)
        return nullptr;
    return node;
}

FsNode *myFileSystemModel::named(FsNode *dir, const QByteArray &name) const
{
    return dir->dir ? dir->dir->names.value(name) : nullptr;
}

// A directory not read yet gets the entries on the way to a path as they are asked for; the
// read merges them with the rest.
FsNode *myFileSystemModel::chainChild(FsNode *dir, const QByteArray &name)
{
    FsDir *d = ensureDir(dir);
    if (d->state == FsDir::Batching) {
        while (!pumpOne(dir, -1)) {
        }
        finishRead(dir);
        return child(dir, name);
    }
    // In a directory already read, a name without a row is hidden by the filter or has just
    // appeared, its event not applied yet: a folder made again at once is gone to before that.
    if (d->state == FsDir::Read && named(dir, name))
        return nullptr;
    DirEntry entry;
    if (!pSource->examine(d->baPath, name, options, entry))
        return nullptr;
    insertRow(dir, entry);
    return child(dir, name);
}

FsNode *myFileSystemModel::findOrCreate(const QByteArray &path, bool create)
{
    if (path.isEmpty())
        return pRoot.get();
    if (!path.startsWith('/'))
        return nullptr;
    FsNode *node = pRoot->dir->rows.front().get();
    const QList<QByteArray> parts = path.split('/');
    for (const QByteArray &part : parts) {
        if (part.isEmpty())
            continue;
        if (!node->entry.dir)
            return nullptr;
        ensureDir(node);
        FsNode *next = child(node, part);
        if (!next && create)
            next = chainChild(node, part);
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

QModelIndex myFileSystemModel::setRootPath(const QString &path)
{
    return setRootPath(NameBytes::fromShown(path));
}

QModelIndex myFileSystemModel::setRootPath(const QByteArray &path)
{
    baRootPathShown = NameBytes::cleanPath(path);
    FsNode *node = findOrCreate(baRootPathShown);
    if (!node)
        return QModelIndex();
    if (node->entry.dir && ensureDir(node)->state == FsDir::Unread)
        startRead(node);
    return indexOf(node);
}

QString myFileSystemModel::rootPath() const
{
    return NameBytes::display(baRootPathShown);
}

QModelIndex myFileSystemModel::index(const QString &path, int column)
{
    return index(NameBytes::fromShown(path), column);
}

QModelIndex myFileSystemModel::index(const QByteArray &path, int column)
{
    return indexOf(findOrCreate(NameBytes::cleanPath(path)), column);
}

QString myFileSystemModel::filePath(const QModelIndex &index) const
{
    return NameBytes::display(localPath(index));
}

QString myFileSystemModel::fileName(const QModelIndex &index) const
{
    const FsNode *node = nodeOf(index);
    return node ? node->entry.text : QString();
}

QByteArray myFileSystemModel::localPath(const QModelIndex &index) const
{
    return pathOf(nodeOf(index));
}

QByteArray myFileSystemModel::localName(const QModelIndex &index) const
{
    const FsNode *node = nodeOf(index);
    return node ? node->entry.name : QByteArray();
}

// The invisible root above "/" counts as a directory, as a click below the last row does.
bool myFileSystemModel::isDir(const QModelIndex &index) const
{
    if (!index.isValid())
        return true;
    const FsNode *node = nodeOf(index);
    return node && node->entry.dir;
}

qint64 myFileSystemModel::size(const QModelIndex &index) const
{
    const FsNode *node = nodeOf(index);
    return node && !node->entry.dir ? node->entry.size : 0;
}

QDateTime myFileSystemModel::lastModified(const QModelIndex &index) const
{
    const FsNode *node = nodeOf(index);
    return node ? QDateTime::fromSecsSinceEpoch(node->entry.mtime) : QDateTime();
}

bool myFileSystemModel::isLoading() const
{
    const FsNode *node
        = const_cast<myFileSystemModel *>(this)->findOrCreate(baRootPathShown, false);
    return node && node->dir && node->dir->state != FsDir::Read;
}

// ---- the item model ----

QModelIndex myFileSystemModel::index(int row, int column, const QModelIndex &parent) const
{
    const FsNode *dir = parent.isValid() ? nodeOf(parent) : pRoot.get();
    if (!dir || !dir->dir || row < 0 || column < 0 || column > 3
        || size_t(row) >= dir->dir->rows.size())
        return QModelIndex();
    return createIndex(row, column, const_cast<FsNode *>(dir));
}

// The internal pointer already is the parent's node, so just its row has to be found. For the row
// "/" that node is the invisible root, and the result is invalid.
QModelIndex myFileSystemModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    return indexOf(static_cast<const FsNode *>(child.internalPointer()));
}

// Hidden nodes and those waiting in a batch are not counted. By Qt's convention, children hang on
// column 0.
int myFileSystemModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const FsNode *dir = parent.isValid() ? nodeOf(parent) : pRoot.get();
    return dir && dir->dir ? int(dir->dir->rows.size()) : 0;
}

int myFileSystemModel::columnCount(const QModelIndex &parent) const
{
    return parent.column() > 0 ? 0 : 4;
}

bool myFileSystemModel::hasChildren(const QModelIndex &parent) const
{
    const FsNode *dir = parent.isValid() ? nodeOf(parent) : pRoot.get();
    if (!dir || (!dir->entry.dir && dir != pRoot.get()))
        return false;
    // Nothing is known of the entries yet, so the answer is yes: a view that took it for a leaf
    // could not expand it and so would not ask for its rows.
    if (!dir->dir || dir->dir->state == FsDir::Unread || dir->dir->state == FsDir::Reading)
        return true;
    return !dir->dir->rows.empty();
}

bool myFileSystemModel::canFetchMore(const QModelIndex &parent) const
{
    // An invalid index gives null here, so the invisible root does not ask for a read.
    const FsNode *dir = nodeOf(parent);
    return dir && dir->entry.dir && (!dir->dir || dir->dir->state == FsDir::Unread);
}

void myFileSystemModel::fetchMore(const QModelIndex &parent)
{
    FsNode *dir = nodeOf(parent);
    if (dir && dir->entry.dir && ensureDir(dir)->state == FsDir::Unread)
        startRead(dir);
}

Qt::ItemFlags myFileSystemModel::flags(const QModelIndex &index) const
{
    const FsNode *node = nodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // Drops go onto directories; marking the others as childless spares the views the question.
    f |= node->entry.dir ? Qt::ItemIsDropEnabled : Qt::ItemNeverHasChildren;
    return f;
}

QVariant myFileSystemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const labels[] = {"Name", "Size", "Owner", "Modified"};
    if (section >= iColumns || section < 0 || section > 3 || orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(labels[section]);
    if (role == Qt::TextAlignmentRole)
        return alignmentOf(section);
    return QVariant();
}

QVariant myFileSystemModel::data(const QModelIndex &index, int role) const
{
    const FsNode *node = nodeOf(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::TextAlignmentRole:
        return alignmentOf(index.column());
    case Qt::DecorationRole:
        return index.column() == 0 ? decoration(index, node) : QVariant();
    case Qt::DisplayRole:
        return displayText(index, node);
    case Qt::EditRole:
        return index.column() == 0 ? QVariant(node->entry.text) : QVariant();
    default:
        return QVariant();
    }
}

void myFileSystemModel::setOpenFolder(const QModelIndex &index)
{
    const QModelIndex before = indexOpen;
    indexOpen = index;
    if (before.isValid())
        emit dataChanged(before, before, {Qt::DecorationRole});
    if (index.isValid() && index != before)
        emit dataChanged(index, index, {Qt::DecorationRole});
}

// The desktop's icon for the file's type, known from its name alone (a listing reads no file's
// contents); the built-in file icon where the theme has none. Only the rows being painted ask;
// each type's icon is looked up in the theme once, and each row's type once (some 20 us).
QIcon myFileSystemModel::fileIcon(const FsNode *node) const
{
    if (node->iTypeIcon < 0) {
        const QMimeType type
            = mimeTypes.mimeTypeForFile(node->entry.text, QMimeDatabase::MatchExtension);
        auto it = hashTypeIcons.constFind(type.name());
        if (it == hashTypeIcons.constEnd()) {
            QIcon icon = QIcon::fromTheme(type.iconName());
            if (icon.isNull())
                icon = QIcon::fromTheme(type.genericIconName(), iconFile);
            vTypeIcons.push_back(icon);
            it = hashTypeIcons.insert(type.name(), int(vTypeIcons.size()) - 1);
        }
        node->iTypeIcon = it.value();
    }
    return vTypeIcons[size_t(node->iTypeIcon)];
}

QVariant myFileSystemModel::decoration(const QModelIndex &index, const FsNode *node) const
{
    if (index.isValid() && index == indexOpen)
        return iconOpen;
    if (node->entry.link)
        return iconLink;
    return node->entry.dir ? iconFolder : fileIcon(node);
}

QVariant myFileSystemModel::displayText(const QModelIndex &index, const FsNode *node) const
{
    static const QLocale english(QLocale::English);
    const DirEntry &e = node->entry;
    switch (index.column() < iColumns ? index.column() : -1) {
    case 0:
        return e.text;
    case 1:
        return english.toString(e.dir ? 0 : e.size);
    case 2:
        return ownerName(e.uid) + QLatin1Char(' ')
               + QStringLiteral("%1").arg(e.mode & 0777, 3, 8, QLatin1Char('0'));
    case 3:
        return timeText(e.mtime);
    default:
        return QVariant();
    }
}

QString myFileSystemModel::ownerName(quint32 uid) const
{
    auto it = hashOwners.constFind(uid);
    if (it != hashOwners.constEnd())
        return it.value();
    struct passwd pw;
    struct passwd *found = nullptr;
    char buffer[4096];
    QString name;
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found)
        name = QString::fromLocal8Bit(found->pw_name);
    // A uid without a name is stored too, as an empty string, so that the user database is asked
    // once per uid and not at each repaint.
    return hashOwners.insert(uid, name).value();
}

QString myFileSystemModel::timeText(qint64 mtime) const
{
    // Rounds down for times before 1970 as well: -1 gives minute -1, which is 23:59 UTC of the day
    // before, where plain division would give 0. Files changed within the same minute share one
    // cached text.
    const qint64 minute = mtime >= 0 ? mtime / 60 : (mtime - 59) / 60;
    auto it = hashTimes.constFind(minute);
    if (it != hashTimes.constEnd())
        return it.value();
    const QString text
        = QDateTime::fromSecsSinceEpoch(minute * 60).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    return hashTimes.insert(minute, text).value();
}

// ---- reading and batches ----

void myFileSystemModel::startRead(FsNode *dir)
{
    FsDir *d = ensureDir(dir);
    d->state = FsDir::Reading;
    // Watched before the read, so that nothing changed while it runs goes unseen; the changes
    // of the entries' contents are added on the reader's thread before it examines them, which
    // keeps that work off the GUI thread.
    if (d->iWatch < 0) {
        int error = 0;
        d->iWatch = pSource->watch(d->baPath, false, &error);
        if (d->iWatch >= 0)
            hashWatches.insert(d->iWatch, dir);
        else if (d->baPath == baRootPathShown)
            startPolling(error);
    }
    launch(dir);
}

// The result comes back through the event loop; by then the node may be gone, which
// forgetDir records by dropping its load's number.
void myFileSystemModel::launch(FsNode *dir)
{
    if (bHoldReads) {
        if (std::find(vHeld.begin(), vHeld.end(), dir) == vHeld.end())
            vHeld.push_back(dir);
        return;
    }
    FsDir *d = dir->dir.get();
    const quint64 id = ++iNextLoad;
    d->iLoadId = id;
    hashLoads.insert(id, dir);
    const EntryOrder order = options.order;
    auto read = std::make_shared<FsRead>();
    DirLoad::BeforeExamine watchContent;
    if (!options.bDirsOnly) {
        const ListingSource *source = pSource.get();
        watchContent = [source, read, path = d->baPath] {
            read->iWatch = source->watchContent(path);
        };
    }
    d->load = pSource->read(
        d->baPath, options, this,
        [this, id, order, read](int error, const ListingSource::Entries &) {
            FsNode *node = hashLoads.take(id);
            if (node)
                readDone(node, error, order, read);
        },
        [dir, read](int error, const ListingSource::Entries &entries) {
            if (error == 0)
                prepareNodes(dir, *entries, *read);
        },
        watchContent);
}

// The reader's watch is the one made before the read unless the directory was replaced in
// between, or could not be watched then.
void myFileSystemModel::adoptWatch(FsNode *dir, int wd)
{
    FsDir *d = dir->dir.get();
    if (wd < 0 || wd == d->iWatch)
        return;
    if (d->iWatch >= 0) {
        pSource->unwatch(wd);
        return;
    }
    // The reader's watch has the content changes only; the entries' own come with this.
    d->iWatch = pSource->watch(d->baPath, true);
    if (d->iWatch < 0)
        d->iWatch = wd;
    hashWatches.insert(d->iWatch, dir);
    if (d->baPath == baRootPathShown && timerPoll.isActive()) {
        timerPoll.stop();
        csUnwatched.clear();
        bTotalsChanged = true;
    }
}

void myFileSystemModel::readDone(FsNode *dir, int error, const EntryOrder &readOrder,
                                 std::shared_ptr<FsRead> read)
{
    FsDir *d = dir->dir.get();
    d->load.reset();
    adoptWatch(dir, read->iWatch);
    // The order may have changed while the read ran; the rows are sorted again once they are
    // all there.
    const EntryOrder &order = options.order;
    d->bResortAfterBatches
        = readOrder.column() != order.column() || readOrder.order() != order.order();
    // Rows are there already when a path led through the directory before its read was done, or
    // when it is read again after lost events. Such a read is merged, as appending it would show
    // those entries twice.
    if (d->state == FsDir::Read || !d->rows.empty() || !d->hidden.empty()) {
        if (error == 0)
            merge(dir, *read);
        finishRead(dir);
        // finishRead has just announced the directory, and its totals with it, so no separate
        // signal has to follow.
        bTotalsChanged = false;
        return;
    }
    // Names and totals are complete from here on, although the rows still come in batches; that is
    // why child checks for a row while the state is Batching.
    d->names.swap(read->names);
    d->rows.reserve(read->nodes.size());
    d->iDirs += read->iDirs;
    d->iFiles += read->iFiles;
    d->iBytes += read->iBytes;
    d->pending = std::move(read);
    d->iPendingNext = 0;
    d->state = FsDir::Batching;
    vBatching.push_back(dir);
    // Called directly, so that the first rows appear without waiting for the timer.
    pumpBatches();
}

void myFileSystemModel::pumpBatches()
{
    QElapsedTimer clock;
    clock.start();
    while (!vBatching.empty() && clock.nsecsElapsed() < batchBudgetNs) {
        // The first directory is served until it is done; finishRead then takes it off the queue,
        // and the next one gets what is left of the time.
        FsNode *dir = vBatching.front();
        if (pumpOne(dir, batchBudgetNs - clock.nsecsElapsed()))
            finishRead(dir);
    }
    if (!vBatching.empty())
        timerBatches.start();
}

// Appends the next rows of dir's sorted read, within budgetNs (all of them when negative);
// true when none are left.
bool myFileSystemModel::pumpOne(FsNode *dir, qint64 budgetNs)
{
    FsDir *d = dir->dir.get();
    std::vector<std::unique_ptr<FsNode>> &pending = d->pending->nodes;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<FsNode>> fresh;
    const QByteArray way = wayDown(dir);
    const bool filtering = !csFilterText.isEmpty() || bHideDotFiles || !way.isNull();
    const size_t limit
        = budgetNs < 0 ? pending.size() : std::min(pending.size(), d->iPendingNext + d->iBatchRows);
    while (d->iPendingNext < limit) {
        const size_t end = std::min(limit, d->iPendingNext + batchStep);
        for (size_t i = d->iPendingNext; i < end; ++i) {
            std::unique_ptr<FsNode> &node = pending[i];
            node->bHidden = filtering && !shows(node->entry, way);
            (node->bHidden ? d->hidden : fresh).push_back(std::move(node));
        }
        d->iPendingNext = end;
        if (budgetNs >= 0 && clock.nsecsElapsed() > budgetNs / 2)
            break;
    }
    if (!fresh.empty()) {
        ++d->iGeneration;
        const int first = int(d->rows.size());
        beginInsertRows(indexOf(dir), first, first + int(fresh.size()) - 1);
        d->rows.insert(d->rows.end(), std::make_move_iterator(fresh.begin()),
                       std::make_move_iterator(fresh.end()));
        endInsertRows();
    }
    // The views' share of a batch grows with its rows and is not seen until it is done: the
    // first batch is small, so that the first screen shows at once, and the next ones grow
    // while the clock allows.
    const qint64 spent = clock.nsecsElapsed();
    if (budgetNs >= 0 && spent < budgetNs / 4)
        d->iBatchRows *= 2;
    else if (budgetNs >= 0 && spent > budgetNs)
        d->iBatchRows = std::max(batchStep, d->iBatchRows / 2);
    return d->iPendingNext >= pending.size();
}

void myFileSystemModel::finishRead(FsNode *dir)
{
    FsDir *d = dir->dir.get();
    d->state = FsDir::Read;
    d->pending.reset();
    vBatching.erase(std::remove(vBatching.begin(), vBatching.end(), dir), vBatching.end());
    if (d->bResortAfterBatches) {
        d->bResortAfterBatches = false;
        sortDir(dir);
    }
    emit directoryLoaded(NameBytes::display(d->baPath));
    if (!d->deferred.empty()) {
        qEvents.insert(qEvents.end(), d->deferred.begin(), d->deferred.end());
        d->deferred.clear();
        timerEvents.start();
    }
}

// Before a node goes: its reads are cancelled and its watches dropped, its subtree's too.
void myFileSystemModel::forgetDir(FsNode *node)
{
    hashDirty.remove(node);
    FsDir *d = node->dir.get();
    if (!d)
        return;
    if (d->load) {
        d->load->cancel();
        hashLoads.remove(d->iLoadId);
    }
    d->load.reset();
    if (d->sortLoad) {
        d->sortLoad->cancel();
        hashLoads.remove(d->iSortId);
    }
    d->sortLoad.reset();
    if (d->iWatch >= 0) {
        pSource->unwatch(d->iWatch);
        hashWatches.remove(d->iWatch);
        d->iWatch = -1;
    }
    vBatching.erase(std::remove(vBatching.begin(), vBatching.end(), node), vBatching.end());
    vHeld.erase(std::remove(vHeld.begin(), vHeld.end(), node), vHeld.end());
    for (auto &row : d->rows)
        forgetDir(row.get());
    for (auto &row : d->hidden)
        forgetDir(row.get());
}

// A renamed directory is read afresh under its new name when it is shown again.
void myFileSystemModel::dropChildren(FsNode *node)
{
    if (!node->dir)
        return;
    const int rows = int(node->dir->rows.size());
    // An empty range must not be announced, so begin and end are left out when there are no rows.
    if (rows > 0)
        beginRemoveRows(indexOf(node), 0, rows - 1);
    forgetDir(node);
    node->dir.reset();
    if (rows > 0)
        endRemoveRows();
}

// ---- rows ----

bool myFileSystemModel::shows(const DirEntry &entry, const QByteArray &way) const
{
    if (!way.isNull())
        return entry.name == way;
    if (isDotDot(entry.name))
        return true;
    if (bHideDotFiles && entry.name.startsWith('.'))
        return false;
    return csFilterText.isEmpty() || entry.text.contains(csFilterText, Qt::CaseInsensitive);
}

// Above the shown root a directory shows only the next part of the way down to it: the tree
// lists its root as a row of the root's parent, and a sibling such as /home/alex2 beside a
// root of /home/alex has no place in it. Null for every other directory.
QByteArray myFileSystemModel::wayDown(const FsNode *dir) const
{
    if (dir == pRoot.get() || !dir->dir || baRootPathShown.isEmpty())
        return QByteArray();
    const QByteArray &path = dir->dir->baPath;
    const QByteArray prefix = path.endsWith('/') ? path : path + '/';
    if (baRootPathShown == path || !baRootPathShown.startsWith(prefix))
        return QByteArray();
    const QByteArray rest = baRootPathShown.mid(prefix.size());
    const int slash = rest.indexOf('/');
    return slash < 0 ? rest : rest.left(slash);
}

bool myFileSystemModel::shows(const FsNode *dir, const DirEntry &entry) const
{
    return shows(entry, wayDown(dir));
}

// Relies on the rows being sorted by the current order. Among entries that compare equal the new
// one goes last: a size of 3 put into 1, 3, 3, 5 lands at row 3.
int myFileSystemModel::insertPosition(FsNode *dir, const DirEntry &entry) const
{
    const auto &rows = dir->dir->rows;
    const EntryOrder &order = options.order;
    const auto it = std::upper_bound(rows.begin(), rows.end(), entry,
                                     [&order](const DirEntry &e, const std::unique_ptr<FsNode> &n) {
                                         return order(e, n->entry);
                                     });
    return int(it - rows.begin());
}

void myFileSystemModel::count(FsNode *dir, const DirEntry &entry, int sign)
{
    if (isDotDot(entry.name))
        return;
    FsDir *d = dir->dir.get();
    if (entry.dir) {
        d->iDirs += sign;
    } else {
        d->iFiles += sign;
        d->iBytes += sign * entry.size;
    }
    bTotalsChanged = bTotalsChanged || (d->state == FsDir::Read && d->baPath == baRootPathShown);
}

// Once per round of changes: a burst of thousands of new files redraws the status line once.
void myFileSystemModel::reportTotals()
{
    if (!bTotalsChanged)
        return;
    bTotalsChanged = false;
    emit totalsChanged(rootPath());
}

// A new entry of dir, counted and known by its name, but in no row yet: hidden or not, it is
// the caller's to place.
std::unique_ptr<FsNode> myFileSystemModel::adopt(FsNode *dir, DirEntry entry)
{
    count(dir, entry, 1);
    auto node = std::make_unique<FsNode>();
    node->entry = std::move(entry);
    node->parent = dir;
    dir->dir->names.insert(node->entry.name, node.get());
    node->bHidden = !shows(dir, node->entry);
    return node;
}

void myFileSystemModel::insertRow(FsNode *dir, DirEntry entry)
{
    FsDir *d = ensureDir(dir);
    std::unique_ptr<FsNode> node = adopt(dir, std::move(entry));
    if (node->bHidden) {
        d->hidden.push_back(std::move(node));
        return;
    }
    const int row = insertPosition(dir, node->entry);
    ++d->iGeneration;
    beginInsertRows(indexOf(dir), row, row);
    node->iRowHint = row;
    d->rows.insert(d->rows.begin() + row, std::move(node));
    endInsertRows();
}

void myFileSystemModel::insertRows(FsNode *dir, std::vector<DirEntry> &entries)
{
    FsDir *d = ensureDir(dir);
    std::vector<std::unique_ptr<FsNode>> fresh;
    for (DirEntry &entry : entries) {
        std::unique_ptr<FsNode> node = adopt(dir, std::move(entry));
        (node->bHidden ? d->hidden : fresh).push_back(std::move(node));
    }
    placeRuns(dir, fresh);
}

void myFileSystemModel::removeRow(FsNode *dir, int row)
{
    FsDir *d = dir->dir.get();
    FsNode *node = d->rows[size_t(row)].get();
    count(dir, node->entry, -1);
    ++d->iGeneration;
    beginRemoveRows(indexOf(dir), row, row);
    // Must run while the node still exists, so before the erase below frees it and its subtree.
    forgetDir(node);
    d->names.remove(node->entry.name);
    d->rows.erase(d->rows.begin() + row);
    endRemoveRows();
}

void myFileSystemModel::removeHidden(FsNode *dir, const QByteArray &name)
{
    FsNode *node = named(dir, name);
    if (!node || !node->bHidden)
        return;
    auto &hidden = dir->dir->hidden;
    for (auto it = hidden.begin(); it != hidden.end(); ++it) {
        if (it->get() == node) {
            count(dir, node->entry, -1);
            forgetDir(node);
            dir->dir->names.remove(name);
            hidden.erase(it);
            return;
        }
    }
}

// Moves a row whose sort key changed to where it now belongs; selection and the current row
// follow it.
void myFileSystemModel::placeRow(FsNode *dir, int row)
{
    auto &rows = dir->dir->rows;
    std::unique_ptr<FsNode> node = std::move(rows[size_t(row)]);
    // Taken out for the search, since a row at the wrong place would break the sorted order the
    // binary search relies on. It is put back before beginMoveRows, which has to see the rows as
    // they were.
    rows.erase(rows.begin() + row);
    const int target = insertPosition(dir, node->entry);
    if (target == row) {
        rows.insert(rows.begin() + row, std::move(node));
        return;
    }
    const QModelIndex parent = indexOf(dir);
    rows.insert(rows.begin() + row, std::move(node));
    ++dir->dir->iGeneration;
    // Qt counts the destination with the row still at its old place: moving row 2 down to 5 takes
    // 6, moving row 5 up to 2 takes 2.
    beginMoveRows(parent, row, row, parent, target > row ? target + 1 : target);
    node = std::move(rows[size_t(row)]);
    rows.erase(rows.begin() + row);
    rows.insert(rows.begin() + target, std::move(node));
    endMoveRows();
}

void myFileSystemModel::updateRow(FsNode *dir, FsNode *node, const DirEntry &entry)
{
    // A file that became a directory, or the reverse, is a different item to the views, with other
    // flags and children, so it is removed and inserted anew. The old node is freed by that;
    // callers must not use it after this call.
    if (node->entry.dir != entry.dir) {
        const int row = rowOf(node);
        if (row >= 0)
            removeRow(dir, row);
        insertRow(dir, entry);
        return;
    }
    // Taking the old values off and adding the new ones keeps the totals right: a file growing
    // from 100 to 250 bytes adds 150 and leaves the number of files alone.
    count(dir, node->entry, -1);
    node->entry.size = entry.size;
    node->entry.mtime = entry.mtime;
    node->entry.uid = entry.uid;
    node->entry.mode = entry.mode;
    node->entry.link = entry.link;
    count(dir, node->entry, 1);
    const int row = rowOf(node);
    // A hidden node is up to date now and has no row to redraw.
    if (row < 0)
        return;
    emit dataChanged(createIndex(row, 0, dir), createIndex(row, 3, dir));
    placeRow(dir, row);
}

void myFileSystemModel::renameRow(FsNode *dir, const QByteArray &from, const QByteArray &to)
{
    FsNode *node = child(dir, from);
    if (!node || child(dir, to) || !shows(dir, DirEntry{to, NameBytes::display(to)})) {
        entryGone(dir, from);
        entryAppeared(dir, to);
        return;
    }
    dir->dir->names.remove(from);
    node->entry.name = to;
    node->entry.text = NameBytes::display(to);
    node->iTypeIcon = -1;
    dir->dir->names.insert(to, node);
    dropChildren(node);
    const int row = rowOf(node);
    emit dataChanged(createIndex(row, 0, dir), createIndex(row, 3, dir));
    placeRow(dir, row);
}

void myFileSystemModel::sortDir(FsNode *dir)
{
    FsDir *d = dir->dir.get();
    if (d->rows.size() < 2)
        return;
    if (d->rows.size() >= asyncSortRows) {
        sortLater(dir);
        return;
    }
    // Row numbers are sorted instead of nodes, as reorder needs to know where each row came from:
    // sizes 30, 10, 20 in ascending order give 1, 2, 0.
    std::vector<quint32> order(d->rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = quint32(i);
    const EntryOrder &by = options.order;
    std::stable_sort(order.begin(), order.end(), [&by, d](quint32 a, quint32 b) {
        return by(d->rows[a]->entry, d->rows[b]->entry);
    });
    reorder(dir, order);
}

// A large directory is sorted on a pool thread from a copy of its entries; rows that changed
// meanwhile make the result stale, and it is sorted again.
void myFileSystemModel::sortLater(FsNode *dir)
{
    FsDir *d = dir->dir.get();
    // A sort still running was started for an earlier order or earlier rows; its result is no
    // longer wanted.
    if (d->sortLoad) {
        d->sortLoad->cancel();
        hashLoads.remove(d->iSortId);
    }
    auto entries = std::make_shared<std::vector<DirEntry>>();
    entries->reserve(d->rows.size());
    for (const auto &row : d->rows)
        entries->push_back(row->entry);
    const quint64 id = ++iNextLoad;
    d->iSortId = id;
    hashLoads.insert(id, dir);
    const quint64 generation = d->iGeneration;
    d->sortLoad
        = DirLoad::sort(entries, options.order, this,
                        [this, id, generation](int, std::shared_ptr<std::vector<DirEntry>> sorted) {
                            FsNode *node = hashLoads.take(id);
                            if (!node)
                                return;
                            node->dir->sortLoad.reset();
                            if (node->dir->iGeneration != generation) {
                                sortDir(node);
                                return;
                            }
                            std::vector<quint32> order;
                            order.reserve(sorted->size());
                            // origin is the row an entry had in the copy. The generation is
                            // unchanged, so it still is that node's row.
                            for (const DirEntry &entry : *sorted)
                                order.push_back(entry.origin);
                            reorder(node, order);
                        });
}

// Puts row order[i] at row i; persistent indexes, the selection and the current row among
// them, follow their nodes.
void myFileSystemModel::reorder(FsNode *dir, const std::vector<quint32> &order)
{
    FsDir *d = dir->dir.get();
    const QModelIndex parent = indexOf(dir);
    emit layoutAboutToBeChanged({QPersistentModelIndex(parent)},
                                QAbstractItemModel::VerticalSortHint);
    QModelIndexList from;
    std::vector<const FsNode *> nodes;
    const QModelIndexList persistent = persistentIndexList();
    for (const QModelIndex &index : persistent) {
        // Indexes further down carry the node of their own directory, which does not move, so just
        // those of this directory's rows need new values.
        if (index.internalPointer() == dir) {
            from.append(index);
            // Looked up before the rows move, while the index still leads to its node.
            nodes.push_back(nodeOf(index));
        }
    }
    std::vector<std::unique_ptr<FsNode>> rows(d->rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        rows[i] = std::move(d->rows[order[i]]);
    d->rows.swap(rows);
    // One pass over the rows finds the new places of all these nodes, where a search for each
    // could mean a full scan per index.
    std::unordered_map<const FsNode *, int> rowsNow;
    for (const FsNode *node : nodes)
        rowsNow.emplace(node, -1);
    for (size_t row = 0; row < d->rows.size(); ++row) {
        d->rows[row]->iRowHint = int(row);
        auto it = rowsNow.find(d->rows[row].get());
        if (it != rowsNow.end())
            it->second = int(row);
    }
    QModelIndexList to;
    for (int i = 0; i < from.size(); ++i)
        to.append(createIndex(rowsNow[nodes[size_t(i)]], from[i].column(), dir));
    changePersistentIndexList(from, to);
    emit layoutChanged({QPersistentModelIndex(parent)}, QAbstractItemModel::VerticalSortHint);
}

// Goes through the directories opened so far; one not read yet gets the order with its read, and
// readDone notices when the order changed while a read was running.
void myFileSystemModel::sort(int column, Qt::SortOrder order)
{
    options.order = EntryOrder(column, order);
    std::vector<FsNode *> stack{pRoot.get()};
    while (!stack.empty()) {
        FsNode *node = stack.back();
        stack.pop_back();
        FsDir *d = node->dir.get();
        if (!d)
            continue;
        // The nodes still waiting are sorted the old way, so sorting waits until they are rows.
        if (d->state == FsDir::Batching)
            d->bResortAfterBatches = true;
        else
            sortDir(node);
        for (auto &row : d->rows) {
            if (row->dir)
                stack.push_back(row.get());
        }
    }
}

void myFileSystemModel::seedFrom(const myFileSystemModel &other)
{
    FsNode *dir = findOrCreate(baRootPathShown, false);
    const FsNode *from
        = const_cast<myFileSystemModel &>(other).findOrCreate(baRootPathShown, false);
    if (!dir || !from || !from->dir || !dir->dir || !dir->dir->rows.empty())
        return;
    FsDir *d = dir->dir.get();
    // The entries' names and texts are shared with other's; their nodes are made as a read's
    // are, on several threads for a large folder.
    std::vector<DirEntry> entries;
    entries.reserve(from->dir->rows.size() + from->dir->hidden.size());
    for (const auto *rows : {&from->dir->rows, &from->dir->hidden}) {
        for (const auto &row : *rows)
            entries.push_back(row->entry);
    }
    FsRead read;
    prepareNodes(dir, entries, read);
    d->names.swap(read.names);
    d->iDirs += read.iDirs;
    d->iFiles += read.iFiles;
    d->iBytes += read.iBytes;
    std::vector<std::unique_ptr<FsNode>> shown;
    shown.reserve(read.nodes.size());
    const QByteArray way = wayDown(dir);
    for (std::unique_ptr<FsNode> &node : read.nodes) {
        node->bHidden = !shows(node->entry, way);
        (node->bHidden ? d->hidden : shown).push_back(std::move(node));
    }
    // In other's order, which a large folder keeps until its sort away from the GUI thread is
    // done.
    const bool sameOrder = other.sortColumn() == sortColumn() && other.sortOrder() == sortOrder();
    if (!sameOrder && shown.size() < asyncSortRows) {
        placeRuns(dir, shown);
        return;
    }
    if (shown.empty())
        return;
    ++d->iGeneration;
    beginInsertRows(indexOf(dir), 0, int(shown.size()) - 1);
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i]->iRowHint = int(i);
    d->rows = std::move(shown);
    endInsertRows();
    if (!sameOrder)
        sortDir(dir);
}

int myFileSystemModel::sortColumn() const
{
    return options.order.column();
}

Qt::SortOrder myFileSystemModel::sortOrder() const
{
    return options.order.order();
}

void myFileSystemModel::holdReads(bool hold)
{
    bHoldReads = hold;
    if (hold)
        return;
    const std::vector<FsNode *> waiting = std::move(vHeld);
    vHeld.clear();
    for (FsNode *dir : waiting)
        launch(dir);
}

void myFileSystemModel::setFilterText(const QString &text)
{
    if (text == csFilterText)
        return;
    csFilterText = text;
    FsNode *dir = findOrCreate(baRootPathShown);
    if (!dir || !dir->dir)
        return;
    FsDir *d = dir->dir.get();
    ++d->iGeneration;
    std::vector<std::unique_ptr<FsNode>> all = std::move(d->hidden);
    d->hidden.clear();
    const int keep = !d->rows.empty() && isDotDot(d->rows.front()->entry.name) ? 1 : 0;
    const QModelIndex parent = indexOf(dir);
    if (int(d->rows.size()) > keep) {
        beginRemoveRows(parent, keep, int(d->rows.size()) - 1);
        for (size_t i = size_t(keep); i < d->rows.size(); ++i)
            all.push_back(std::move(d->rows[i]));
        d->rows.resize(size_t(keep));
        endRemoveRows();
    }
    std::vector<std::unique_ptr<FsNode>> shown;
    const QByteArray way = wayDown(dir);
    for (auto &node : all) {
        node->bHidden = !shows(node->entry, way);
        (node->bHidden ? d->hidden : shown).push_back(std::move(node));
    }
    if (shown.empty())
        return;
    const EntryOrder &order = options.order;
    std::sort(shown.begin(), shown.end(),
              [&order](const std::unique_ptr<FsNode> &a, const std::unique_ptr<FsNode> &b) {
                  return order(a->entry, b->entry);
              });
    beginInsertRows(parent, keep, keep + int(shown.size()) - 1);
    for (auto &node : shown)
        d->rows.push_back(std::move(node));
    endInsertRows();
}

void myFileSystemModel::setShowDotFiles(bool show)
{
    if (show != bHideDotFiles)
        return;
    bHideDotFiles = !show;
    applyDotFiles(pRoot.get());
}

// Top down, so that a folder that goes out of sight takes its read children with it before
// the walk could reach them.
void myFileSystemModel::applyDotFiles(FsNode *dir)
{
    if (!dir->dir)
        return;
    if (bHideDotFiles)
        hideRows(dir);
    else
        revealRows(dir);
    for (size_t row = 0; row < dir->dir->rows.size(); ++row)
        applyDotFiles(dir->dir->rows[row].get());
}

// Runs of rows go at once, and only they: the current row and the selection stay on the rows
// that remain.
void myFileSystemModel::hideRows(FsNode *dir)
{
    FsDir *d = dir->dir.get();
    const QByteArray way = wayDown(dir);
    const QModelIndex parent = indexOf(dir);
    for (int last = int(d->rows.size()) - 1; last >= 0; --last) {
        if (shows(d->rows[size_t(last)]->entry, way))
            continue;
        int first = last;
        while (first > 0 && !shows(d->rows[size_t(first - 1)]->entry, way))
            --first;
        for (int row = first; row <= last; ++row)
            dropChildren(d->rows[size_t(row)].get());
        ++d->iGeneration;
        beginRemoveRows(parent, first, last);
        for (int row = first; row <= last; ++row) {
            d->rows[size_t(row)]->bHidden = true;
            d->hidden.push_back(std::move(d->rows[size_t(row)]));
        }
        d->rows.erase(d->rows.begin() + first, d->rows.begin() + last + 1);
        endRemoveRows();
        last = first;
    }
}

void myFileSystemModel::revealRows(FsNode *dir)
{
    FsDir *d = dir->dir.get();
    const QByteArray way = wayDown(dir);
    std::vector<std::unique_ptr<FsNode>> back;
    const auto stays = std::stable_partition(
        d->hidden.begin(), d->hidden.end(),
        [this, &way](const std::unique_ptr<FsNode> &node) { return !shows(node->entry, way); });
    std::move(stays, d->hidden.end(), std::back_inserter(back));
    d->hidden.erase(stays, d->hidden.end());
    for (auto &node : back)
        node->bHidden = false;
    placeRuns(dir, back);
}

// Puts new rows in their places, sorted; the rows that land between the same two old rows go
// in as one run, told to the views at once.
void myFileSystemModel::placeRuns(FsNode *dir, std::vector<std::unique_ptr<FsNode>> &back)
{
    if (back.empty())
        return;
    FsDir *d = dir->dir.get();
    const EntryOrder &order = options.order;
    std::sort(back.begin(), back.end(),
              [&order](const std::unique_ptr<FsNode> &a, const std::unique_ptr<FsNode> &b) {
                  return order(a->entry, b->entry);
              });
    ++d->iGeneration;
    const QModelIndex parent = indexOf(dir);
    size_t next = 0;
    while (next < back.size()) {
        const int row = insertPosition(dir, back[next]->entry);
        size_t end = next + 1;
        while (end < back.size() && size_t(row) < d->rows.size()
               && order(back[end]->entry, d->rows[size_t(row)]->entry))
            ++end;
        if (size_t(row) >= d->rows.size())
            end = back.size();
        beginInsertRows(parent, row, row + int(end - next) - 1);
        for (size_t i = next; i < end; ++i)
            back[i]->iRowHint = row + int(i - next);
        d->rows.insert(d->rows.begin() + row, std::make_move_iterator(back.begin() + long(next)),
                       std::make_move_iterator(back.begin() + long(end)));
        endInsertRows();
        next = end;
    }
}

void myFileSystemModel::getFolderStats(QString path, qint64 &dirs, qint64 &files, qint64 &bytes)
{
    dirs = 0;
    files = 0;
    bytes = 0;
    const FsNode *dir = nodeOf(path == rootPath() ? index(baRootPathShown) : index(path));
    if (!dir || !dir->dir)
        return;
    const FsDir *d = dir->dir.get();
    dirs = d->iDirs;
    files = d->iFiles;
    bytes = d->iBytes;
}

// ---- changes on disk ----

void myFileSystemModel::watchEvents(const QVector<WatchEvent> &events)
{
    for (const WatchEvent &event : events) {
        FsNode *dir = hashWatches.value(event.wd);
        // A directory whose rows are not complete could not apply a change, so it waits until
        // finishRead. The end of a watch is no change to the rows and goes through.
        if (dir && dir->dir->state != FsDir::Read && !(event.mask & IN_IGNORED))
            dir->dir->deferred.push_back(event);
        else
            qEvents.push_back(event);
    }
    if (!qEvents.empty())
        applyEvents();
}

void myFileSystemModel::applyEvents()
{
    QElapsedTimer clock;
    clock.start();
    while (!qEvents.empty() && clock.nsecsElapsed() < batchBudgetNs) {
        const WatchEvent event = qEvents.front();
        qEvents.pop_front();
        if ((event.mask & IN_MOVED_FROM) && !qEvents.empty()) {
            const WatchEvent &next = qEvents.front();
            FsNode *dir = hashWatches.value(event.wd);
            if (dir && (next.mask & IN_MOVED_TO) && next.cookie == event.cookie
                && next.wd == event.wd) {
                const QByteArray to = next.name;
                qEvents.pop_front();
                renameRow(dir, event.name, to);
                continue;
            }
        }
        if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && !event.name.isEmpty()
            && hashWatches.contains(event.wd)) {
            entriesAppeared(event);
            continue;
        }
        applyEvent(event);
    }
    if (!qEvents.empty())
        timerEvents.start();
    reportTotals();
}

void myFileSystemModel::applyEvent(const WatchEvent &event)
{
    if (event.mask & IN_Q_OVERFLOW) {
        const auto watched = hashWatches.values();
        for (FsNode *dir : watched)
            reread(dir);
        return;
    }
    FsNode *dir = hashWatches.value(event.wd);
    if (!dir)
        return;
    if (event.mask & IN_IGNORED) {
        hashWatches.remove(event.wd);
        dir->dir->iWatch = -1;
        watchEnded(dir);
        return;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        dirGone(dir);
        return;
    }
    if (event.name.isEmpty())
        return;
    if (event.mask & (IN_CREATE | IN_MOVED_TO))
        entryAppeared(dir, event.name);
    else if (event.mask & (IN_DELETE | IN_MOVED_FROM))
        entryGone(dir, event.name);
    else if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB))
        entryChanged(dir, event.name);
}

void myFileSystemModel::dirGone(FsNode *dir)
{
    if (dir->dir->baPath == baRootPathShown)
        emit rootPathRemoved(rootPath());
}

// The kernel ends a watch when its directory is removed or its file system unmounted. What is
// at the path now (the mount point, or a directory made again there) is watched and read
// afresh; a directory that is gone goes with its parent's event, or, shown, with the panel.
void myFileSystemModel::watchEnded(FsNode *dir)
{
    FsDir *d = dir->dir.get();
    qint64 stamp[3];
    if (!pSource->stamp(d->baPath, stamp)) {
        if (d->baPath == baRootPathShown)
            emit rootPathRemoved(rootPath());
        return;
    }
    int error = 0;
    d->iWatch = pSource->watch(d->baPath, !options.bDirsOnly, &error);
    if (d->iWatch >= 0)
        hashWatches.insert(d->iWatch, dir);
    else if (d->baPath == baRootPathShown)
        startPolling(error);
    if (d->state == FsDir::Read)
        reread(dir);
}

// Without a watch the shown directory is looked at every few seconds: a new change time, or
// another directory at its path, means it is read again; each look also tries the watch once
// more, since the limit may have been raised or watches freed.
void myFileSystemModel::startPolling(int error)
{
    csUnwatched = pSource->unwatchedReason(error);
    pollStamp(aPolled);
    timerPoll.start();
    bTotalsChanged = true;
}

bool myFileSystemModel::pollStamp(qint64 stamp[3]) const
{
    return pSource->stamp(baRootPathShown, stamp);
}

void myFileSystemModel::poll()
{
    FsNode *dir = findOrCreate(baRootPathShown, false);
    qint64 now[3];
    if (!dir || !dir->dir || !pollStamp(now)) {
        timerPoll.stop();
        emit rootPathRemoved(rootPath());
        return;
    }
    FsDir *d = dir->dir.get();
    int error = 0;
    const int wd
        = d->iWatch < 0 ? pSource->watch(d->baPath, !options.bDirsOnly, &error) : d->iWatch;
    const bool changed = !std::equal(now, now + 3, aPolled);
    std::copy(now, now + 3, aPolled);
    if (wd >= 0) {
        d->iWatch = wd;
        hashWatches.insert(wd, dir);
        timerPoll.stop();
        csUnwatched.clear();
        bTotalsChanged = true;
    } else if (pSource->unwatchedReason(error) != csUnwatched) {
        csUnwatched = pSource->unwatchedReason(error);
        bTotalsChanged = true;
    }
    if (changed || wd >= 0)
        reread(dir);
    reportTotals();
}

void myFileSystemModel::entryAppeared(FsNode *dir, const QByteArray &name)
{
    DirEntry entry;
    if (!pSource->examine(dir->dir->baPath, name, options, entry)) {
        entryGone(dir, name);
        return;
    }
    if (FsNode *node = child(dir, name)) {
        updateRow(dir, node, entry);
        return;
    }
    removeHidden(dir, name);
    insertRow(dir, entry);
}

// A burst of new entries in one folder (thousands of files made at once, a search's results) is
// looked at name by name and then put in as a few runs of rows, not a row at a time.
void myFileSystemModel::entriesAppeared(const WatchEvent &first)
{
    FsNode *dir = hashWatches.value(first.wd);
    QSet<QByteArray> names{first.name};
    while (!qEvents.empty() && names.size() < appearRun) {
        const WatchEvent &next = qEvents.front();
        if (next.wd != first.wd || !(next.mask & IN_CREATE) || next.name.isEmpty()
            || names.contains(next.name))
            break;
        names.insert(next.name);
        qEvents.pop_front();
    }
    std::vector<DirEntry> fresh;
    for (const QByteArray &name : qAsConst(names)) {
        DirEntry entry;
        if (!pSource->examine(dir->dir->baPath, name, options, entry)) {
            entryGone(dir, name);
        } else if (FsNode *node = child(dir, name)) {
            updateRow(dir, node, entry);
        } else {
            removeHidden(dir, name);
            fresh.push_back(std::move(entry));
        }
    }
    insertRows(dir, fresh);
}

void myFileSystemModel::entryGone(FsNode *dir, const QByteArray &name)
{
    if (FsNode *node = child(dir, name)) {
        const int row = rowOf(node);
        if (row >= 0)
            removeRow(dir, row);
        return;
    }
    removeHidden(dir, name);
}

void myFileSystemModel::entryChanged(FsNode *dir, const QByteArray &name)
{
    hashDirty[dir].insert(name);
    if (!timerChanged.isActive())
        timerChanged.start();
}

void myFileSystemModel::flushChanged()
{
    const QHash<FsNode *, QSet<QByteArray>> dirty = std::move(hashDirty);
    hashDirty.clear();
    for (auto it = dirty.constBegin(); it != dirty.constEnd(); ++it) {
        for (const QByteArray &name : it.value()) {
            // An earlier name of this round may have removed the directory's node.
            if (hashWatches.key(it.key(), -1) < 0)
                break;
            DirEntry entry;
            FsNode *node = child(it.key(), name);
            if (node && pSource->examine(it.key()->dir->baPath, name, options, entry))
                updateRow(it.key(), node, entry);
        }
    }
    reportTotals();
}

// A lost event may hide any change: the directory is read again in the background and the
// result merged into the rows there are.
void myFileSystemModel::reread(FsNode *dir)
{
    FsDir *d = dir->dir.get();
    if (d->state != FsDir::Read || d->load)
        return;
    // The state stays Read, so the rows remain in use meanwhile and readDone knows that it has to
    // merge.
    launch(dir);
}

void myFileSystemModel::merge(FsNode *dir, FsRead &read)
{
    FsDir *d = dir->dir.get();
    const QHash<QByteArray, FsNode *> &fresh = read.names;
    // A row missing from the read may have been added after the read passed its name (the
    // entries on the way to a path are); only what is gone from the disk goes.
    for (int row = int(d->rows.size()) - 1; row >= 0; --row) {
        const QByteArray &name = d->rows[size_t(row)]->entry.name;
        DirEntry entry;
        if (!fresh.contains(name) && !pSource->examine(d->baPath, name, options, entry))
            removeRow(dir, row);
    }
    std::vector<QByteArray> goneHidden;
    for (auto &row : d->hidden) {
        if (!fresh.contains(row->entry.name))
            goneHidden.push_back(row->entry.name);
    }
    for (const QByteArray &name : goneHidden)
        removeHidden(dir, name);
    // Most rows are as they were: only those that changed are told to the views.
    for (const auto &freshNode : read.nodes) {
        const DirEntry &entry = freshNode->entry;
        FsNode *node = named(dir, entry.name);
        if (!node)
            insertRow(dir, entry);
        else if (!node->bHidden && !sameAttributes(node->entry, entry))
            updateRow(dir, node, entry);
    }
}
