# Starts the sample shop (tools/testshop/shop.py with tools/sample/routes.json)
# on free local ports, for the scripts that show or check a real download.
# Source it from the repository's root; afterwards:
#   sample_address   the sample product's page
#   connect_to       the --connect-to entries that lead the shop's host names
#                    to it
#   sample_cert      the shop's certificate, for --cacert: the programs check
#                    it as they check any shop's
# The shop stops when the sourcing script exits (an EXIT trap).

sample_address="https://item.quorvel.example/57038905465.html"
# Debian's python3 first: a python3 earlier on PATH may be a slow wrapper.
sample_python=/usr/bin/python3
[ -x "$sample_python" ] || sample_python=python3

# The shop runs until its standard input closes or it gets SIGTERM.
coproc SAMPLE_SHOP { exec "$sample_python" -I tools/testshop/shop.py --routes tools/sample/routes.json; }
sample_shop_pid=$SAMPLE_SHOP_PID
trap 'kill "$sample_shop_pid" 2>/dev/null || true; wait "$sample_shop_pid" 2>/dev/null || true' EXIT
if ! read -r -t 30 sample_ports <&"${SAMPLE_SHOP[0]}"; then
  echo "the sample shop did not start" >&2
  exit 1
fi
sample_http_port=$(sed -E 's/.*"http": *([0-9]+).*/\1/' <<<"$sample_ports")
sample_https_port=$(sed -E 's/.*"https": *([0-9]+).*/\1/' <<<"$sample_ports")
sample_cert=$(sed -E 's/.*"cert": *"([^"]*)".*/\1/' <<<"$sample_ports")
connect_to=(
  "item.quorvel.example:443:127.0.0.1:$sample_https_port"
  "img.quorvel.example:443:127.0.0.1:$sample_https_port"
  "img.quorvel.example:80:127.0.0.1:$sample_http_port"
  "d.quorvel.example:80:127.0.0.1:$sample_http_port"
)
