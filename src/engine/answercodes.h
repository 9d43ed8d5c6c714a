// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ANSWERCODES_H
#define ANSWERCODES_H

#include "aglobal.h"

// The answers as the askers return them (ints), for the engine and the askers that compare and
// return them; a namespace of their own, as tests use some of the same short names.
namespace AnswerCode {
inline constexpr int kRetry = int(TransferAnswer::Retry);
inline constexpr int kIgnore = int(TransferAnswer::Ignore);
inline constexpr int kIgnoreAll = int(TransferAnswer::IgnoreAll);
inline constexpr int kAbort = int(TransferAnswer::Abort);
inline constexpr int kYes = int(TransferAnswer::Yes);
inline constexpr int kYesAll = int(TransferAnswer::YesAll);
inline constexpr int kNo = int(TransferAnswer::No);
inline constexpr int kNoAll = int(TransferAnswer::NoAll);
inline constexpr int kOlder = int(TransferAnswer::Older);
inline constexpr int kRename = int(TransferAnswer::Rename);
} // namespace AnswerCode

#endif
