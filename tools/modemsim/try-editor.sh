#!/usr/bin/env bash
# Starts modemsim, points COM9 (the GSM modem port) at it and opens the editor, all in a
# settings folder of their own. Extra arguments go to modemsim (see modemsim --help).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${VX_BIN:-$root/build/release/bin}"
export VX_HOME="${VX_HOME:-${XDG_CONFIG_HOME:-$HOME/.config}/vx-modemsim}"
mkdir -p "$VX_HOME"
settings='HKLM\SOFTWARE\Tarvelon\VXconfig\Settings'
folders='HKLM\SOFTWARE\Tarvelon\VXconfig\Folders'

"$bin/vxreg" init
"$bin/vxreg" set "$settings" ModemCom --string 9
"$bin/vxreg" set "$settings" ComDevice9 --string "$VX_HOME/ttyGSM"
"$bin/vxreg" set-code "$settings" PINcode2 1234
printf 'AT+CREG=1\r\nAT+CMEE=1\r\nAT+CLIP=1\r\n' >"$VX_HOME/modem-init.txt"
"$bin/vxreg" set "$folders" InitName --string "$VX_HOME/modem-init.txt"

"$bin/modemsim" --link "$VX_HOME/ttyGSM" --sim pin --pin 1234 \
    --transcript "$VX_HOME/modemsim.log" --control "$VX_HOME/modemsim.ctl" "$@" >/dev/null &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -e "$VX_HOME/ttyGSM" ] && break
    sleep 0.1
done
"$bin/VXprog"
