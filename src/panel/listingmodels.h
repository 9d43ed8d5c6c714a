// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef LISTINGMODELS_H
#define LISTINGMODELS_H

#include <memory>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPointer>

class myFileSystemModel;

// The list models of one window's folder views. Views that show the same folder of the disk in
// the same order and dot-file setting, unfiltered, share one model: one read, one watch and one
// copy of the rows, however many tabs show it. A model made for a tab that is not shown yet waits
// with its reads until no shown folder is loading, one such model at a time, so that tabs in
// the background never slow the folders on screen.
class ListingModels : public QObject
{
    Q_OBJECT

public:
    // A view's share of a model: the model goes with the last share.
    using Share = std::shared_ptr<myFileSystemModel>;

    explicit ListingModels(QObject *parent = nullptr);
    ~ListingModels() override;

    // A model some view holds for folder in that order, other than mine, or null. fresh asks
    // for a read begun no earlier than now: only a model still loading its folder is as fresh
    // as a new one.
    Share shared(const QByteArray &folder, int column, Qt::SortOrder order, bool dotFiles,
                 bool fresh, const myFileSystemModel *mine) const;
    // Takes a model just made; shareable: other views may be given it. A waiting model reads
    // once the shown folders are loaded, or once start() is called.
    Share adopt(myFileSystemModel *model, bool shareable, bool waiting);
    // A model of a view not shown yet, shared with none, waits with its reads as a waiting
    // model of adopt() does.
    void wait(myFileSystemModel *model);
    // The model is wanted on screen now: it reads at once.
    void start(myFileSystemModel *model);

private:
    void know(myFileSystemModel *model, const Share &share);
    void startNextWaiting();
    bool shownLoading() const;

    // Every model the views were given, in the order they were; share only for one that other
    // views may be given too. A waiting model is one that holds its reads.
    struct Known
    {
        QPointer<myFileSystemModel> model;
        std::weak_ptr<myFileSystemModel> share;
    };
    std::vector<Known> vKnown;
};

#endif
