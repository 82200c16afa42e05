#!/bin/sh
# makensis for the 64-bit installer: the 64-bit stub and plugins, chosen before the script's
# first line (CPack's own script has no place for it), so the installer itself is a 64-bit
# program and runs where no 32-bit code can.
exec "${QSCAN_MAKENSIS:-makensis}" "-XTarget amd64-unicode" "$@"
