#!/usr/bin/env bash
# Validates the desktop entry and the AppStream metainfo.
# Usage: check_desktop_files.sh DESKTOP_FILE METAINFO_FILE
set -euo pipefail
desktop-file-validate "$1"
# --no-net: the screenshot's address is not fetched. Infos (the .example
# domain of the id is unknown to the validator) do not fail it.
appstreamcli validate --no-net "$2"
