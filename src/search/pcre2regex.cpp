// SPDX-License-Identifier: GPL-2.0-or-later
#include "pcre2regex.h"

// Must come before pcre2.h, which picks the 8-bit functions and types by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QCoreApplication>

Pcre2Regex::~Pcre2Regex()
{
    release();
}

// PCRE2's free functions accept null, and the pointers are cleared afterwards, so this can run on
// an empty object and again before each compile.
void Pcre2Regex::release()
{
    pcre2_match_context_free(m_context);
    pcre2_jit_stack_free(m_jitStack);
    pcre2_match_data_free(m_matchData);
    pcre2_code_free(m_code);
    m_context = nullptr;
    m_jitStack = nullptr;
    m_matchData = nullptr;
    m_code = nullptr;
}

bool Pcre2Regex::compile(const QByteArray &pattern, uint32_t options, QString *error, bool utf)
{
    // The old pattern goes first: after a failed compile m_code is null and search() finds
    // nothing.
    release();
    int code = 0;
    PCRE2_SIZE offset = 0;
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()), pattern.size(),
                           options | (utf ? PCRE2_UTF | PCRE2_MATCH_INVALID_UTF : 0), &code,
                           &offset, nullptr);
    if (!m_code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(code, message, sizeof message);
        if (error)
            *error = QCoreApplication::translate("Pcre2Regex", "%1 at offset %2")
                         .arg(QString::fromUtf8(reinterpret_cast<const char *>(message)))
                         .arg(offset);
        return false;
    }
    // One offset pair is enough, since search() only asks whether there is a match, not where its
    // groups lie.
    m_matchData = pcre2_match_data_create(1, nullptr);
    // Without JIT (a machine PCRE2 has no compiler for) the interpreter runs the same pattern.
    if (pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE) == 0) {
        // The default 32 KiB stack is too small for a long alternation; 1 MiB covers them.
        m_jitStack = pcre2_jit_stack_create(64 * 1024, 1024 * 1024, nullptr);
        m_context = pcre2_match_context_create(nullptr);
        if (m_jitStack && m_context)
            pcre2_jit_stack_assign(m_context, nullptr, m_jitStack);
    }
    return m_matchData != nullptr;
}

bool Pcre2Regex::search(const char *data, size_t size) const
{
    if (!m_code)
        return false;
    const int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(data), size, 0, 0, m_matchData,
                               m_context);
    // 0 is a match whose groups outnumber the one offset pair, as for "(a)b" on "ab"; no match
    // (-1) and errors are negative alike.
    return rc >= 0;
}
