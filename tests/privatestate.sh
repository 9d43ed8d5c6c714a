#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The panels, their folder views and the views' children keep to their own state: they tell each
# other through signals and calls, and none of them assigns to a field of a panel or a view.
# usage: privatestate.sh SOURCE_DIR
set -u
hits=$(grep -rnE '(pPanel|pView|gwPanel1|gwPanel2|gwActivePanel|currentView\(\))->[A-Za-z_][A-Za-z0-9_]* *([-+*/|&]?=[^=]|\+\+|--)' \
    "$1" --include='*.cpp' --include='*.h')
if [ -n "$hits" ]; then
    echo "$hits"
    echo "privatestate: the lines above write a field of a panel or a view from outside it"
    exit 1
fi
echo "privatestate: no class writes a panel's or a view's fields from outside"
