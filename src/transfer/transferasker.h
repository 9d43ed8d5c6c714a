#ifndef TRANSFERASKER_H
#define TRANSFERASKER_H

class QString;

// How a transfer engine asks the user. Each call blocks the engine until the answer is in and
// returns a TransferAnswer as int: a question gets Yes, YesAll, No or Abort, a warning Retry,
// Ignore, IgnoreAll or Abort.
class TransferAsker
{
public:
    virtual ~TransferAsker() = default;

    virtual int question(const QString &text) = 0;
    virtual int warning(const QString &text) = 0;
};

#endif
