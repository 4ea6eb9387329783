#!/bin/sh
# The alert rules as Prometheus reads them, and their own tests. Without promtool (Debian
# package prometheus) the test is skipped, except in CI, where it must run.
set -eu
dir=$1
if ! command -v promtool >/dev/null 2>&1; then
    if [ "${CI:-}" = true ]; then
        echo "promtool is missing (Debian package prometheus)" >&2
        exit 1
    fi
    echo "skipped: promtool is missing (Debian package prometheus)"
    exit 77
fi
promtool check rules "$dir/pelerin-rules.yml"
cd "$dir"
promtool test rules pelerin-rules.test.yml
