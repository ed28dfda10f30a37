#!/bin/sh
# The sample's launcher program: sets the sample game up in the data folder,
# then plays it.
here=$(dirname "$(readlink -f "$0")")
"$here/tandemry-kip-2" --prepare "$@" > /dev/null && exec "$here/tandemry-kip-2" "$@"
