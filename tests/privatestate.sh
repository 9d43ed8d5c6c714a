#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The panel's children keep to their own state: they tell the panel through signals and calls,
# and none of them assigns to a field of the panel they belong to.
# usage: privatestate.sh SOURCE_DIR
set -u
hits=$(grep -rnE '(pPanel|gwPanel1|gwPanel2|gwActivePanel)->[A-Za-z_][A-Za-z0-9_]* *([-+*/|&]?=[^=]|\+\+|--)' \
    "$1" --include='*.cpp' --include='*.h')
if [ -n "$hits" ]; then
    echo "$hits"
    echo "privatestate: the lines above write a field of a panel from outside it"
    exit 1
fi
echo "privatestate: no class writes a panel's fields from outside"
