// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TRANSFERASKER_H
#define TRANSFERASKER_H

class QByteArray;
class QString;

// How a transfer engine asks the user. Each call blocks the engine until the answer is in and
// returns a TransferAnswer as int: a question gets Yes, YesAll, No or Abort, the replace question
// also NoAll, Older or Rename, a warning Retry, Ignore, IgnoreAll or Abort.
class TransferAsker
{
public:
    virtual ~TransferAsker() = default;

    virtual int question(const QString &text) = 0;
    // text names the destination; details give both files' dates and sizes.
    virtual int replace(const QString &text, const QString &details) = 0;
    virtual int warning(const QString &text) = 0;
    // Something the user only acknowledges: the job goes on (or ends) either way.
    virtual void note(const QString &text) = 0;
    // The password of an encrypted archive, prompt naming the entry ("Password for" or, after
    // one that did not fit, "Wrong password for" and the name); false when the user gives none.
    // The password lives in password alone, for the one job: an asker never keeps it.
    virtual bool password(const QString & /*prompt*/, QByteArray & /*password*/) { return false; }
};

#endif
