#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The QtCore library names nothing of the widgets: none of its files includes a header of Qt's
# widget module or of the widget library, or names one of their classes, and its archive refers
# to no symbol of theirs.
# usage: layering.sh BASE_ARCHIVE BASE_SOURCES_LIST CORE_SOURCES_LIST QTWIDGETS_INCLUDE_DIR
set -u
archive=$1
base_list=$2
core_list=$3
qt_widgets=$4

words=$(mktemp)
headers=$(mktemp)
trap 'rm -f "$words" "$headers"' EXIT

# Qt names each widget header after its class.
ls "$qt_widgets" | grep -E '^Q[A-Za-z0-9]+$' >"$words"
core_headers=$(grep -E '\.h$' "$core_list")
if [ -z "$core_headers" ] || [ ! -s "$words" ]; then
    echo "layering: found no widget classes to look for (is $qt_widgets Qt's widget headers?)"
    exit 2
fi
# The widget library's own classes, by their definitions. The rename dialog's class is named
# Rename, which is also the name of an answer to a transfer question: that word stays allowed.
# shellcheck disable=SC2086
grep -hE '^class [A-Za-z_][A-Za-z0-9_]*( *:.*)?$' $core_headers | awk '{print $2}' \
    | grep -vx Rename >>"$words"
for h in $core_headers; do
    printf '"%s"\n' "$(basename "$h")" >>"$headers"
done

fail=0
for f in $(cat "$base_list"); do
    case $f in *.h | *.cpp) ;; *) continue ;; esac
    if grep -nwFf "$words" "$f" | sed "s|^|$f:|" | grep .; then
        fail=1
    fi
    if grep -n '#include' "$f" | grep -Ff "$headers" | sed "s|^|$f:|" | grep .; then
        fail=1
    fi
done
if nm -C "$archive" | grep -wFf "$words" | sort -u | head -20 | grep .; then
    echo "layering: $archive refers to the symbols above"
    fail=1
fi
[ $fail -eq 0 ] && echo "layering: $(wc -l <"$base_list") files of the QtCore library name no widget"
exit $fail
