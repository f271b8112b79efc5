#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts Rotavex from a desktop or a shell. The bundled stage set lies in the read-only program
# folder, where the game could not write its high scores; so when no stage set is given, the
# player's own copy in $XDG_DATA_HOME/rotavex (~/.local/share/rotavex) is played, made from the
# bundled one on first use. Files already there are never overwritten.
set -u
program_dir=$(dirname "$(readlink -f "$0")")/../lib/rotavex
program=$program_dir/rotavex

if [ $# -gt 0 ]; then
    exec "$program" "$@"
fi

data_home=${XDG_DATA_HOME:-}
case $data_home in
    /*) ;;
    *) data_home=$HOME/.local/share ;; # unset, empty or relative: the standard default
esac
copy=$data_home/rotavex

# Each file is copied under a temporary name and then renamed, the maps and pictures first and
# the set file last, so that a copy cut short is completed next time and never half written.
copy_bundled_set() {
    mkdir -p "$copy" || return 1
    for file in "$program_dir"/stage*.map "$program_dir"/stage*.png "$program_dir"/rotavex.sts; do
        [ -e "$file" ] || continue # a pattern that matched nothing
        name=${file##*/}
        [ -e "$copy/$name" ] && continue
        cp "$file" "$copy/.$name.part" && mv "$copy/.$name.part" "$copy/$name" || return 1
    done
}

if copy_bundled_set; then
    exec "$program" "$copy/rotavex.sts"
fi
echo "rotavex: could not copy the bundled stage set into $copy; playing it in place," \
    "where high scores cannot be saved" >&2
exec "$program" "$program_dir/rotavex.sts"
