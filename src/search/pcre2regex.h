// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef PCRE2REGEX_H
#define PCRE2REGEX_H

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;
struct pcre2_real_jit_stack_8;

// One compiled PCRE2 pattern (8-bit, JIT where the machine has it) with the match state of one
// thread. Subjects are bytes: in UTF mode invalid UTF-8 in them never matches a character but
// never fails the match either; otherwise every byte is a character.
class Pcre2Regex
{
public:
    Pcre2Regex() = default;
    ~Pcre2Regex();
    Pcre2Regex(const Pcre2Regex &) = delete;
    Pcre2Regex &operator=(const Pcre2Regex &) = delete;

    // options: PCRE2 compile options, with UTF and MATCH_INVALID_UTF added for utf. False, with
    // PCRE2's reason and offset in *error, when the pattern does not compile.
    bool compile(const QByteArray &pattern, uint32_t options, QString *error, bool utf = true);
    // True when the pattern matches anywhere in [data, data + size).
    bool search(const char *data, size_t size) const;

private:
    void release();

    pcre2_real_code_8 *m_code = nullptr;
    pcre2_real_match_data_8 *m_matchData = nullptr;
    pcre2_real_match_context_8 *m_context = nullptr;
    pcre2_real_jit_stack_8 *m_jitStack = nullptr;
};

#endif
