// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef JOBTABLE_H
#define JOBTABLE_H

// The tables of Delete, and of Copy, CopyFileTo and Move jobs: the tree before, the answers given,
// the texts asked and the whole scratch tree afterwards. The dialog's tests run it through the
// progress dialog, the engine's tests through the engine alone. QtCore only.

#include <unistd.h>

#include <QtTest>

#include "aglobal.h"
#include "treeutil.h"

namespace jobtable {

// The note at the end of a job that passed anything over.
inline QString summary(int iDone, int iSkipped, int iFailed)
{
    // The first count takes files only: a merge that copies one file below an existing directory
    // is "Done: 1". An item left alone counts as skipped, an error answered Ignore or Abort as
    // failed. Rows that pass nothing over expect no note, and neither do those where Abort answers
    // a replace or delete question.
    return QStringLiteral("Done: %1, skipped: %2, failed: %3")
        .arg(iDone)
        .arg(iSkipped)
        .arg(iFailed);
}

// Call this from a test's _data function. QtTest matches the streamed values to the columns by
// position and type, so a new column has to be added at the same place in every row below.
inline void addJobRows()
{
    using transferutil::mirror;
    using transferutil::without;

    // The base column depends on this one: for kCopy and kMove it is the directory the items go
    // to, for kCopyFileTo it is the path of the copy itself.
    QTest::addColumn<int>("op");
    // One entry per string, its fields split by "|": "f|a|abc|0640" is a file a holding abc with
    // mode 0640, "d|dst|0755" a directory, "l|ln|target" a link. An empty field is a value too:
    // "f|s/e||0600" is an empty file.
    QTest::addColumn<QStringList>("tree");
    // Names are relative to the scratch root, except for /proc/self/mem, which is given as an
    // absolute path.
    QTest::addColumn<QStringList>("names");
    // "@" stands for the scratch root, here and in the expected texts, so that rows don't depend
    // on where the tree is made.
    QTest::addColumn<QString>("base");
    // Answers are used up in order, one for each question or error. Notes take none, which is why
    // a row can list more texts than answers.
    QTest::addColumn<QStringList>("answers");
    // Texts are compared in the order they appear. Error texts end in the system's own message for
    // the errno, such as "File exists", so they hold only with untranslated messages.
    QTest::addColumn<QStringList>("texts");
    // The complete tree, sources included: a copy row therefore starts from t and adds to it,
    // while a move row leaves the moved entries out.
    QTest::addColumn<QStringList>("after");

    const QStringList none;
    {
        // 0640 differs from the usual 0644, so a copy made with a default mode would show.
        const QStringList t{"f|a|abc|0640", "d|dst|0755"};
        QTest::newRow("copy: a file into a directory")
            << kCopy << t << QStringList{"a"} << "@/dst" << none << none
            << t + QStringList{"f|dst/a|abc|0640"};
    }
    {
        // Directories made on the way have no source to take a mode from and are expected at 0755,
        // while the file keeps its own.
        const QStringList t{"f|a|abc|0644"};
        QTest::newRow("copy: a missing destination is made with its parents")
            << kCopy << t << QStringList{"a"} << "@/x/y/z" << none << none
            << t + QStringList{"d|x|0755", "d|x/y|0755", "d|x/y/z|0755", "f|x/y/z/a|abc|0644"};
    }
    {
        // The modes vary from entry to entry so that one lost or swapped in the copy is noticed.
        // s/empty has no entries and s/e no bytes, so neither shows up through its contents.
        const QStringList t{"d|s|0700",          "f|s/f|1|0600",   "d|s/sub|0750",
                            "f|s/sub/g|22|0755", "d|s/empty|0711", "f|s/.hidden|h|0644",
                            "f|s/e||0600",       "d|dst|0755"};
        // mirror gives the entries of s again under dst/s, so the expected copy follows any change
        // to the tree above.
        QTest::newRow("copy: a tree keeps modes, empty files and directories")
            << kCopy << t << QStringList{"s"} << "@/dst" << none << none
            << t + mirror(t, "s", "dst/s");
    }
    {
        // A directory with mode 0555 takes no new entries from an ordinary user. The copy of s can
        // therefore get its final mode only after f and in have been put into it.
        const QStringList t{"d|s|0555", "f|s/f|x|0444", "d|s/in|0555", "f|s/in/g|y|0400",
                            "d|dst|0755"};
        QTest::newRow("copy: read-only directories with their contents")
            << kCopy << t << QStringList{"s"} << "@/dst" << none << none
            << t + mirror(t, "s", "dst/s");
    }
    {
        // Linux drops these bits from a file when its owner changes or an ordinary user writes to
        // it, so the mode has to be set after both.
        const QStringList t{"f|u|x|4755", "f|g|y|2755", "d|sg|2755", "f|sg/f|z|0644", "d|dst|0755"};
        QTest::newRow("copy: set-user-ID and set-group-ID bits are kept")
            << kCopy << t << QStringList{"u", "g", "sg"} << "@/dst" << none << none
            << t + mirror(t, "u", "dst/u") + mirror(t, "g", "dst/g") + mirror(t, "sg", "dst/sg");
    }
    {
        // Following the links would show in different ways: s/dangling would fail, s/tod would
        // become a second copy of d, and s/abs would lead to the root of the file system.
        const QStringList t{"d|s|0755",   "l|s/dangling|nowhere",
                            "d|s/d|0755", "f|s/d/f|x|0644",
                            "l|s/tod|d",  "l|s/abs|/",
                            "d|dst|0755"};
        QTest::newRow("copy: links stay links, dangling or to a directory")
            << kCopy << t << QStringList{"s"} << "@/dst" << none << none
            << t + mirror(t, "s", "dst/s");
    }
    {
        // A newline is part of the name here, so entries and names have to stay separate list
        // elements and can't be joined into lines. "-n" would be taken for an option if it reached
        // a command line.
        const QStringList t{"f|a b|1|0644", "f|ü€|2|0644", "f|new\nline|3|0644", "f|-n|4|0644",
                            "d|dst|0755"};
        QTest::newRow("copy: names with blanks, UTF-8, a newline and a dash")
            << kCopy << t << QStringList{"a b", "ü€", "new\nline", "-n"} << "@/dst" << none << none
            << t + mirror(t, "a b", "dst/a b") + mirror(t, "ü€", "dst/ü€")
                   + mirror(t, "new\nline", "dst/new\nline") + mirror(t, "-n", "dst/-n");
    }
    {
        // dst/s exists already and is merged into without a question. Only s/a collides; s/b is
        // free to go in, whatever the answer about a is.
        const QStringList t{"d|s|0755",   "f|s/a|new|0644", "f|s/b|bee|0644",
                            "d|dst|0755", "d|dst/s|0755",   "f|dst/s/a|old|0600"};
        // The replaced file takes the mode of its source as well as the bytes: 0600 becomes 0644.
        QTest::newRow("copy: a merge asks before replacing, Yes")
            << kCopy << t << QStringList{"s"} << "@/dst" << QStringList{"Yes"}
            << QStringList{"Replace file:\n@/dst/s/a"}
            << without(t, {"f|dst/s/a|old|0600"})
                   + QStringList{"f|dst/s/a|new|0644", "f|dst/s/b|bee|0644"};
        // summary(1, 1, 0) is b done and a skipped; the merged directory s is not counted.
        QTest::newRow("copy: a merge answered No leaves both files")
            << kCopy << t << QStringList{"s"} << "@/dst" << QStringList{"No"}
            << QStringList{"Replace file:\n@/dst/s/a", summary(1, 1, 0)}
            << t + QStringList{"f|dst/s/b|bee|0644"};
    }
    {
        const QStringList t{"d|s|0755",     "f|s/a|A|0644",     "f|s/b|B|0644",    "d|dst|0755",
                            "d|dst/s|0755", "f|dst/s/a|x|0600", "f|dst/s/b|y|0600"};
        // Two files collide but one text is expected, and it ends in "*" where the Yes row above
        // names the file. Nothing is passed over, so no note follows.
        QTest::newRow("copy: YesAll replaces the rest without asking")
            << kCopy << t << QStringList{"s"} << "@/dst" << QStringList{"YesAll"}
            << QStringList{"Replace file:\n@/dst/s/*"}
            << without(t, {"f|dst/s/a|x|0600", "f|dst/s/b|y|0600"})
                   + QStringList{"f|dst/s/a|A|0644", "f|dst/s/b|B|0644"};
    }
    {
        const QStringList t{"f|a|A|0644", "f|b|B|0644", "d|dst|0755", "f|dst/a|x|0644"};
        // b has no counterpart in dst and could be copied, yet it is left out too: Abort ends the
        // job and doesn't just pass over a. No note is expected after it.
        QTest::newRow("copy: Abort at a replace question ends the job")
            << kCopy << t << QStringList{"a", "b"} << "@/dst" << QStringList{"Abort"}
            << QStringList{"Replace file:\n@/dst/a"} << t;
    }
    {
        const QStringList t{"l|ln|target", "d|dst|0755", "f|dst/ln|old|0644"};
        // A link can't be created over an existing name, so the old file has to go first, and that
        // removal has a question of its own. The row needs two answers for one item.
        QTest::newRow("copy: a link replacing a file asks to replace, then to delete")
            << kCopy << t << QStringList{"ln"} << "@/dst" << QStringList{"Yes", "Yes"}
            << QStringList{"Replace file:\n@/dst/ln", "Delete file:\n@/dst/ln"}
            << QStringList{"l|ln|target", "d|dst|0755", "l|dst/ln|target"};
        // Yes to replacing and No to deleting leaves dst/ln in place, so creating the link fails
        // with "File exists". The item counts once, as failed, and not also as skipped.
        QTest::newRow("copy: a link whose old file is kept cannot be made")
            << kCopy << t << QStringList{"ln"} << "@/dst" << QStringList{"Yes", "No", "Ignore"}
            << QStringList{"Replace file:\n@/dst/ln", "Delete file:\n@/dst/ln",
                           "Unable to create symbolic link:\n@/dst/ln\nFile exists",
                           summary(0, 0, 1)}
            << t;
    }
    {
        const QStringList t{"f|a|x|0644", "d|dst|0755", "d|dst/a|0755"};
        // The replace question comes even though a directory stands there; Yes doesn't remove it.
        // The attempt to open it for writing then fails, and dst/a stays a directory.
        QTest::newRow("copy: a file onto a directory")
            << kCopy << t << QStringList{"a"} << "@/dst" << QStringList{"Yes", "Ignore"}
            << QStringList{"Replace file:\n@/dst/a",
                           "Unable to open destination file:\n@/dst/a\nIs a directory",
                           summary(0, 0, 1)}
            << t;
    }
    {
        // No replace question is asked for a directory onto a file; making the directory simply
        // fails. s/f is neither reported nor counted, so the note shows one failure, not two.
        const QStringList t{"d|s|0755", "f|s/f|1|0644", "d|dst|0755", "f|dst/s|x|0644"};
        // Whatever stands there is no directory of this job: nothing goes below it.
        QTest::newRow("copy: a directory onto a file, Ignore leaves out its entries")
            << kCopy << t << QStringList{"s"} << "@/dst" << QStringList{"Ignore"}
            << QStringList{"Error creating directory:\n@/dst/s\nFile exists", summary(0, 0, 1)}
            << t;
        // Nothing changes between the attempts, so Retry meets the same error again. Two reports
        // still count as one failure, and Abort at an error is followed by the note, unlike Abort
        // at a replace question.
        QTest::newRow("copy: a directory onto a file, Retry tries again")
            << kCopy << t << QStringList{"s"} << "@/dst" << QStringList{"Retry", "Abort"}
            << QStringList{"Error creating directory:\n@/dst/s\nFile exists",
                           "Error creating directory:\n@/dst/s\nFile exists", summary(0, 0, 1)}
            << t;
    }
    {
        const QStringList t{"d|s|0755", "f|s/f1|1|0644", "f|s/f2|2|0644", "d|dst|0755",
                            "f|dst/s|x|0644"};
        // With two files below s, an attempt to copy them would add failures to the count. It
        // stays at one because the entries are left out together with their directory.
        QTest::newRow("copy: a directory onto a file, IgnoreAll silences the rest")
            << kCopy << t << QStringList{"s"} << "@/dst" << QStringList{"IgnoreAll"}
            << QStringList{"Error creating directory:\n@/dst/s\nFile exists", summary(0, 0, 1)}
            << t;
        QTest::newRow("copy: a directory onto a file, Abort stops")
            << kCopy << t << QStringList{"s"} << "@/dst" << QStringList{"Abort"}
            << QStringList{"Error creating directory:\n@/dst/s\nFile exists", summary(0, 0, 1)}
            << t;
    }
    {
        // The "h" entry makes dst/a a second name of a. The expected trees list both as plain
        // files, since they are compared by content and mode.
        const QStringList t{"f|a|data|0644", "d|dst|0755", "h|dst/a|a"};
        // A note, no question: there is nothing to decide.
        QTest::newRow("copy: a hard link of the source is the same file")
            << kCopy << t << QStringList{"a"} << "@/dst" << none
            << QStringList{"Source and destination are the same file:\n@/dst/a", summary(0, 1, 0)}
            << QStringList{"f|a|data|0644", "d|dst|0755", "f|dst/a|data|0644"};
        // rename() between two names of the same file reports success and does nothing, so the
        // case has to be recognised beforehand. Both names stay.
        QTest::newRow("move: a hard link of the source is the same file")
            << kMove << t << QStringList{"a"} << "@/dst" << none
            << QStringList{"Source and destination are the same file:\n@/dst/a", summary(0, 1, 0)}
            << QStringList{"f|a|data|0644", "d|dst|0755", "f|dst/a|data|0644"};
    }
    {
        // victim has its own content and mode, so a write through the link dst/a would show up as
        // a change of either.
        const QStringList t{"f|a|new|0644", "f|victim|old|0600", "d|dst|0755", "l|dst/a|../victim"};
        QTest::newRow("copy: a link at the destination is replaced, not written through")
            << kCopy << t << QStringList{"a"} << "@/dst" << QStringList{"Yes"}
            << QStringList{"Replace file:\n@/dst/a"}
            << QStringList{"f|a|new|0644", "f|victim|old|0600", "d|dst|0755", "f|dst/a|new|0644"};
        // The question is about the link itself, and after No both the link and victim are as they
        // were.
        QTest::newRow("copy: a link at the destination answered No stays")
            << kCopy << t << QStringList{"a"} << "@/dst" << QStringList{"No"}
            << QStringList{"Replace file:\n@/dst/a", summary(0, 1, 0)} << t;
    }
    // Lengths on both sides of 1024 and up to 4095 show a target cut short by a fixed buffer. 4095
    // is the longest target Linux accepts, as its limit of 4096 includes the ending null.
    for (int iLength : {1023, 1024, 3000, 4095}) {
        // The slash counts towards the length: for 1023 it is followed by 1022 x, which makes 1023
        // bytes in all.
        const QString target = QStringLiteral("/") + QString(iLength - 1, QLatin1Char('x'));
        const QStringList t{"l|ln|" + target, "d|dst|0755"};
        // The length goes into the row's name, which keeps the four rows apart in the test output.
        QTest::addRow("copy: a link target of %d bytes", iLength)
            << kCopy << t << QStringList{"ln"} << "@/dst" << none << none
            << t + QStringList{"l|dst/ln|" + target};
    }
    {
        const QStringList t{"d|dst|0755"};
        // Retry looks the item up again and gets the same error, so the text appears twice while
        // the failure counts once.
        QTest::newRow("copy: a missing item is reported, nothing is made")
            << kCopy << t << QStringList{"missing"} << "@/dst" << QStringList{"Retry", "Ignore"}
            << QStringList{"Error reading directory:\n@/missing\nNo such file or directory",
                           "Error reading directory:\n@/missing\nNo such file or directory",
                           summary(0, 0, 1)}
            << t;
    }
    {
        const QStringList t{"f|a|abc|0600"};
        // Only the parents n and n/m become directories; the last part of the base, copy, is the
        // file's new name.
        QTest::newRow("copy to: a new path with its directories")
            << kCopyFileTo << t << QStringList{"a"} << "@/n/m/copy" << none << none
            << t + QStringList{"d|n|0755", "d|n/m|0755", "f|n/m/copy|abc|0600"};
    }
    {
        const QStringList t{"f|a|A|0644", "f|b|B|0644"};
        // One path can't take two files, so neither is copied, but the parent n is made all the
        // same. The row expects no text and no note for this.
        QTest::newRow("copy to: two entries make the directories, copy nothing")
            << kCopyFileTo << t << QStringList{"a", "b"} << "@/n/copy" << none << none
            << t + QStringList{"d|n|0755"};
    }
    {
        const QStringList t{"f|a|new|0644", "f|c|old|0600"};
        // c ends with the mode of a, 0644, not the 0600 it had.
        QTest::newRow("copy to: an existing file is replaced after the question")
            << kCopyFileTo << t << QStringList{"a"} << "@/c" << QStringList{"Yes"}
            << QStringList{"Replace file:\n@/c"} << QStringList{"f|a|new|0644", "f|c|new|0644"};
    }
    {
        const QStringList t{"f|a|data|0644"};
        // Opening the destination for writing would empty the source here, so the check has to
        // come before any open. It is a note without an answer and counts as skipped.
        QTest::newRow("copy to: the file itself is refused untouched")
            << kCopyFileTo << t << QStringList{"a"} << "@/a" << none
            << QStringList{"Source and destination are the same file:\n@/a", summary(0, 1, 0)} << t;
    }
    // An incomplete copy never takes the destination's name.
    QTest::newRow("copy to: a read failure is reported, nothing takes the name")
        << kCopyFileTo << QStringList{} << QStringList{"/proc/self/mem"} << "@/mem"
        << QStringList{"Ignore"}
        << QStringList{"Error reading file:\n/proc/self/mem\nInput/output error", summary(0, 0, 1)}
        << QStringList{};
    // /proc/self/mem opens normally, but its first read fails because nothing is mapped at address
    // zero. That gives a read error without any permission setup. The empty tree afterwards also
    // rules out a partial file left under another name.
    QTest::newRow("copy to: Retry after a read failure starts over")
        << kCopyFileTo << QStringList{} << QStringList{"/proc/self/mem"} << "@/mem"
        << QStringList{"Retry", "Abort"}
        << QStringList{"Error reading file:\n/proc/self/mem\nInput/output error",
                       "Error reading file:\n/proc/self/mem\nInput/output error", summary(0, 0, 1)}
        << QStringList{};
    {
        // The list isn't const because device nodes are added for root: "c|s/null|1,3|0620" gives
        // major and minor number, then the mode. An ordinary user runs the same row without them.
        QStringList t{"d|s|0750",    "p|s/pipe|0640",  "k|s/sock|0604",
                      "d|s/in|0755", "p|s/in/p2|0600", "d|dst|0755"};
        // Device nodes need the right to make them; /dev/null's numbers and a loop device's.
        if (::geteuid() == 0)
            t << QStringList{"c|s/null|1,3|0620", "b|s/in/blk|7,200|0640"};
        // Reading a pipe without a writer would block the job, so these entries have to be
        // recognised by type before any open. mirror is applied after the devices were added, so
        // the expected tree holds them as well.
        QTest::newRow("copy: pipes, sockets and devices are made anew, never read")
            << kCopy << t << QStringList{"s"} << "@/dst" << none << none
            << t + mirror(t, "s", "dst/s");
    }
    {
        const QStringList t{"p|p|0644", "d|dst|0755", "f|dst/p|old|0600"};
        // One question is enough here, whereas a link replacing a file also asks to delete it.
        QTest::newRow("copy: a pipe replaces a file after the question")
            << kCopy << t << QStringList{"p"} << "@/dst" << QStringList{"Yes"}
            << QStringList{"Replace file:\n@/dst/p"}
            << QStringList{"p|p|0644", "d|dst|0755", "p|dst/p|0644"};
        QTest::newRow("copy: a pipe answered No leaves the file")
            << kCopy << t << QStringList{"p"} << "@/dst" << QStringList{"No"}
            << QStringList{"Replace file:\n@/dst/p", summary(0, 1, 0)} << t;
    }
    {
        // Opening a pipe for writing blocks while nobody reads it, so dst/a has to be replaced by
        // a regular file and not opened as it stands.
        const QStringList t{"f|a|new|0644", "d|dst|0755", "p|dst/a|0600"};
        QTest::newRow("copy: a file replacing a pipe is not written into it")
            << kCopy << t << QStringList{"a"} << "@/dst" << QStringList{"Yes"}
            << QStringList{"Replace file:\n@/dst/a"}
            << QStringList{"f|a|new|0644", "d|dst|0755", "f|dst/a|new|0644"};
    }
    {
        const QStringList t{"p|p|0644", "d|dst|0755", "d|dst/p|0755"};
        // Retry starts the item over from the replace question, so the answers alternate: Yes and
        // Retry for the first attempt, Yes and Ignore for the second. The directory stays, and one
        // failure is counted.
        QTest::newRow("copy: a pipe onto a directory is reported")
            << kCopy << t << QStringList{"p"} << "@/dst"
            << QStringList{"Yes", "Retry", "Yes", "Ignore"}
            << QStringList{"Replace file:\n@/dst/p",
                           "Unable to create special file:\n@/dst/p\nFile exists",
                           "Replace file:\n@/dst/p",
                           "Unable to create special file:\n@/dst/p\nFile exists", summary(0, 0, 1)}
            << t;
    }
    {
        const QStringList t{"p|p|0640"};
        // The missing parent n is made for a pipe just as for a regular file.
        QTest::newRow("copy to: a pipe") << kCopyFileTo << t << QStringList{"p"} << "@/n/q" << none
                                         << none << t + QStringList{"d|n|0755", "p|n/q|0640"};
    }
    {
        const QStringList t{"f|a|x|0644", "d|s|0755", "f|s/f|y|0644", "d|dst|0755"};
        // The tree afterwards has to be written out in full: a and s are gone from their old
        // places, and s arrives with its contents.
        QTest::newRow("move: items into a directory")
            << kMove << t << QStringList{"a", "s"} << "@/dst" << none << none
            << QStringList{"d|dst|0755", "f|dst/a|x|0644", "d|dst/s|0755", "f|dst/s/f|y|0644"};
    }
    {
        const QStringList t{"f|a|new|0644", "d|dst|0755", "f|dst/a|old|0600"};
        // The moved file brings its own mode, so 0600 is replaced by 0644 along with the content.
        QTest::newRow("move: an existing target is replaced after the question")
            << kMove << t << QStringList{"a"} << "@/dst" << QStringList{"Yes"}
            << QStringList{"Replace file:\n@/dst/a"}
            << QStringList{"d|dst|0755", "f|dst/a|new|0644"};
        QTest::newRow("move: No leaves both")
            << kMove << t << QStringList{"a"} << "@/dst" << QStringList{"No"}
            << QStringList{"Replace file:\n@/dst/a", summary(0, 1, 0)} << t;
    }
    {
        const QStringList t{"f|a|A|0644", "f|b|B|0644", "d|dst|0755", "f|dst/a|x|0600",
                            "f|dst/b|y|0600"};
        // The one text names the first file, dst/a, not a "*" as in the copy of a tree.
        QTest::newRow("move: YesAll replaces the rest without asking")
            << kMove << t << QStringList{"a", "b"} << "@/dst" << QStringList{"YesAll"}
            << QStringList{"Replace file:\n@/dst/a"}
            << QStringList{"d|dst|0755", "f|dst/a|A|0644", "f|dst/b|B|0644"};
        // Nothing has been moved when the first question comes, so the tree is exactly as before,
        // b included.
        QTest::newRow("move: Abort leaves the rest")
            << kMove << t << QStringList{"a", "b"} << "@/dst" << QStringList{"Abort"}
            << QStringList{"Replace file:\n@/dst/a"} << t;
    }
    // The replace question's further answers, for a copy and for a move.
    {
        const QStringList t{"f|a|A|0644", "f|b|B|0644",     "f|c|C|0644",
                            "d|dst|0755", "f|dst/a|x|0600", "f|dst/b|y|0600"};
        // Both rows share these texts: a and b collide and are skipped, c has a free name and is
        // done, hence 1, 2, 0.
        const QStringList texts{"Replace file:\n@/dst/a", summary(1, 2, 0)};
        QTest::newRow("copy: No to All keeps every further destination")
            << kCopy << t << QStringList{"a", "b", "c"} << "@/dst" << QStringList{"No to All"}
            << texts << t + QStringList{"f|dst/c|C|0644"};
        // Only c leaves its old place; a and b stay there and their old counterparts stay in dst.
        QTest::newRow("move: No to All keeps every further source")
            << kMove << t << QStringList{"a", "b", "c"} << "@/dst" << QStringList{"No to All"}
            << texts << without(t, {"f|c|C|0644"}) + QStringList{"f|dst/c|C|0644"};
    }
    {
        // a is newer than its destination, b older; the answer holds for b without a question.
        const QStringList t{"f|a|A|0644", "f|b|B|0644", "d|dst|0755", "f|dst/a|x|0600",
                            "f|dst/b|y|0600"};
        // A "t" entry sets a file's modification time in seconds. It names an existing file, so
        // these come after t when the tree is put together; the expected trees are built from t
        // alone and leave them out.
        const QStringList times{"t|a|2000000000", "t|dst/a|1000000000", "t|b|1000000000",
                                "t|dst/b|2000000000"};
        // a replaces the older dst/a and counts as done. b is older than dst/b and is skipped
        // without a text of its own, which gives 1, 1, 0.
        const QStringList texts{"Replace file:\n@/dst/a", summary(1, 1, 0)};
        QTest::newRow("copy: Older replaces only what is older than its source")
            << kCopy << t + times << QStringList{"a", "b"} << "@/dst" << QStringList{"Older"}
            << texts << without(t, {"f|dst/a|x|0600"}) + QStringList{"f|dst/a|A|0644"};
        // b stays at its source since dst/b is the newer one; only a disappears from its old
        // place.
        QTest::newRow("move: Older moves only what replaces an older file")
            << kMove << t + times << QStringList{"a", "b"} << "@/dst" << QStringList{"Older"}
            << texts
            << without(t, {"f|a|A|0644", "f|dst/a|x|0600"}) + QStringList{"f|dst/a|A|0644"};
    }
    {
        // The first free "name (N).ext"; a leading dot starts no extension.
        const QStringList t{"f|a.txt|new|0644",     "f|.rc|r|0644",
                            "f|n|m|0644",           "d|s|0755",
                            "f|s/f|1|0644",         "d|dst|0755",
                            "f|dst/a.txt|old|0600", "f|dst/a (2).txt|old2|0600",
                            "f|dst/.rc|o|0600",     "f|dst/n|o|0600",
                            "d|dst/s|0755"};
        // The three names cover an extension, a leading dot, and no dot at all.
        const QStringList names{"a.txt", ".rc", "n"};
        // Rename holds for one item only, so each collision needs its own answer.
        const QStringList answers{"Rename", "Rename", "Rename"};
        const QStringList texts{"Replace file:\n@/dst/a.txt", "Replace file:\n@/dst/.rc",
                                "Replace file:\n@/dst/n"};
        // Numbering starts at 2. "a (2).txt" is taken, so a.txt becomes "a (3).txt"; .rc has no
        // extension and becomes ".rc (2)"; n becomes "n (2)". A renamed item counts as done, so no
        // note follows.
        const QStringList renamed{"f|dst/a (3).txt|new|0644", "f|dst/.rc (2)|r|0644",
                                  "f|dst/n (2)|m|0644"};
        QTest::newRow("copy: Rename keeps both, the copy under a free name")
            << kCopy << t << names << "@/dst" << answers << texts << t + renamed;
        // s is added for the move only: a move asks about an existing directory, whereas a copy
        // merges into it. The whole of s arrives as "s (2)", and the empty dst/s stays.
        QTest::newRow("move: Rename keeps both, the moved one under a free name")
            << kMove << t << names + QStringList{"s"} << "@/dst" << answers + QStringList{"Rename"}
            << texts + QStringList{"Replace file:\n@/dst/s"}
            << without(t, {"f|a.txt|new|0644", "f|.rc|r|0644", "f|n|m|0644", "d|s|0755",
                           "f|s/f|1|0644"})
                   + renamed + QStringList{"d|dst/s (2)|0755", "f|dst/s (2)/f|1|0644"};
    }
    {
        const QStringList t{"d|src|0755", "f|src/a|x|0644", "d|real|0755", "l|lnk|real"};
        // The link isn't followed: a lands in the directory that holds lnk, and real stays empty.
        // Resolving the destination first would put it at real/a instead.
        QTest::newRow("move: a destination link puts the items beside it")
            << kMove << t << QStringList{"src/a"} << "@/lnk" << none << none
            << QStringList{"d|src|0755", "d|real|0755", "l|lnk|real", "f|a|x|0644"};
        // Unlike a copy, a move makes no missing directories: nothing named nothere appears, and a
        // goes into real.
        QTest::newRow("move: a missing destination means its parent")
            << kMove << t << QStringList{"src/a"} << "@/real/nothere" << none << none
            << QStringList{"d|src|0755", "d|real|0755", "l|lnk|real", "f|real/a|x|0644"};
    }
    {
        // dst/s has to hold something, because rename() may replace an empty directory but not a
        // filled one.
        const QStringList t{"d|s|0755", "f|s/f|1|0644", "d|dst|0755", "d|dst/s|0755",
                            "f|dst/s/g|2|0644"};
        // The error names the source, @/s, while the question names the destination. The two trees
        // aren't merged, and both stay complete.
        QTest::newRow("move: a failed rename is reported")
            << kMove << t << QStringList{"s"} << "@/dst" << QStringList{"Yes", "Ignore"}
            << QStringList{"Replace file:\n@/dst/s", "Error moving:\n@/s\nDirectory not empty",
                           summary(0, 0, 1)}
            << t;
    }
}

// Deletes: the question rules and the failures that need no permission tricks. A row whose name
// says "read-only" needs root, as rm -rf does.
inline void addDeleteRows()
{
    // A delete has no operation to choose and no destination, so these rows have five columns and
    // can't share a table with the job rows.
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("after");

    // A single named item goes without a question; the empty last list means that nothing at all
    // is left in the scratch tree.
    QTest::newRow("one file asks nothing") << QStringList{"f|a|x|0644"} << QStringList{"a"}
                                           << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("one empty directory asks nothing")
        << QStringList{"d|e|0755"} << QStringList{"e"} << QStringList{} << QStringList{}
        << QStringList{};
    // Naming two items is enough to bring the questions, one for each file.
    QTest::newRow("two files ask for each")
        << QStringList{"f|a|x|0644", "f|b|y|0644"} << QStringList{"a", "b"}
        << QStringList{"Yes", "Yes"} << QStringList{"Delete file:\n@/a", "Delete file:\n@/b"}
        << QStringList{};
    // Yes covers a alone. YesAll is given at b and holds from there on, so c goes without a text.
    QTest::newRow("YesAll ends the questions")
        << QStringList{"f|a|x|0644", "f|b|y|0644", "f|c|z|0644"} << QStringList{"a", "b", "c"}
        << QStringList{"Yes", "YesAll"} << QStringList{"Delete file:\n@/a", "Delete file:\n@/b"}
        << QStringList{};
    // The question is about the file inside, although a file named directly as the only item asks
    // nothing. The emptied directory then goes without one of its own.
    QTest::newRow("a directory with one file asks once")
        << QStringList{"d|dir|0755", "f|dir/f|x|0644"} << QStringList{"dir"} << QStringList{"Yes"}
        << QStringList{"Delete file:\n@/dir/f"} << QStringList{};
    // Keeping dir/f makes the removal of dir fail, which is a second, separate event: the file
    // counts as skipped and the directory as failed.
    QTest::newRow("No keeps the file and its directory")
        << QStringList{"d|dir|0755", "f|dir/f|x|0644"} << QStringList{"dir"}
        << QStringList{"No", "Ignore"}
        << QStringList{"Delete file:\n@/dir/f",
                       "Error deleting directory:\n@/dir\nDirectory not empty", summary(0, 1, 1)}
        << QStringList{"d|dir|0755", "f|dir/f|x|0644"};
    // No applies to a alone; the job goes on to b.
    QTest::newRow("No for the first of two")
        << QStringList{"f|a|x|0644", "f|b|y|0644"} << QStringList{"a", "b"}
        << QStringList{"No", "Yes"}
        << QStringList{"Delete file:\n@/a", "Delete file:\n@/b", summary(1, 1, 0)}
        << QStringList{"f|a|x|0644"};
    // As in the job rows, Abort at a question is followed by no note.
    QTest::newRow("Abort keeps the rest")
        << QStringList{"f|a|x|0644", "f|b|y|0644"} << QStringList{"a", "b"} << QStringList{"Abort"}
        << QStringList{"Delete file:\n@/a"} << QStringList{"f|a|x|0644", "f|b|y|0644"};
    // A link counts as a single file whatever it points to: it is not descended into, and as the
    // only item it asks nothing.
    QTest::newRow("a link to a directory is unlinked, its target kept")
        << QStringList{"d|t|0755", "f|t/k|x|0644", "l|ln|t"} << QStringList{"ln"} << QStringList{}
        << QStringList{} << QStringList{"d|t|0755", "f|t/k|x|0644"};
    // Removing .h needs write permission on d/e, which 0555 denies to an ordinary user. The words
    // "read-only" in the name mark the row as one for root, so they have to survive a renaming.
    QTest::newRow("a nested tree with hidden and odd names, one read-only")
        << QStringList{"d|d|0700",
                       "d|d/e|0555",
                       "f|d/e/.h|x|0444",
                       "d|d/g|0755",
                       "f|d/g/-rf|y|0644",
                       "f|d/g/new\nline|z|0644",
                       "l|d/g/dangling|nowhere"}
        << QStringList{"d"} << QStringList{"YesAll"} << QStringList{"Delete file:\n@/d/*"}
        << QStringList{};
    // The delete has its own wording, "Error accessing directory", where a copy of a missing item
    // says "Error reading directory".
    QTest::newRow("a missing item is reported")
        << QStringList{} << QStringList{"gone"} << QStringList{"Ignore"}
        << QStringList{"Error accessing directory:\n@/gone\nNo such file or directory",
                       summary(0, 0, 1)}
        << QStringList{};
}

} // namespace jobtable

#endif
