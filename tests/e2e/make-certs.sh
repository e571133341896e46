#!/usr/bin/env bash
# Makes the certificates of the test world in the given folder:
#   ca.pem                 the test CA, appended to the system bundle inside the namespace
#   server.pem/.key        signed by the test CA for the Stavrik hosts and the foreign host
#   untrusted.pem/.key     the same names, signed by a CA that nobody trusts
#   wronghost.pem/.key     signed by the test CA, but for a host nobody asks for
set -euo pipefail
out=${1:?usage: make-certs.sh FOLDER}
mkdir -p "$out"
cd "$out"

ec_key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }

make_ca() {  # name subject
  ec_key "$1.key"
  openssl req -x509 -new -key "$1.key" -sha256 -days 2 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$1.pem" 2>/dev/null
}

make_server() {  # name ca sans
  ec_key "$1.key"
  openssl req -new -key "$1.key" -subj "/CN=${3%%,*}" -out "$1.csr" 2>/dev/null
  local sans="" host
  IFS=, read -ra hosts <<<"$3"
  for host in "${hosts[@]}"; do sans+="${sans:+,}DNS:$host"; done
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$sans" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -sha256 -days 2 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

make_ca ca "Lurdek E2E Test CA"
make_ca rogue-ca "Untrusted E2E CA"
make_server server ca "firma.stavrik.lurdek.de,konto.stavrik.lurdek.de,other.stavrik.lurdek.de,fremd.example"
make_server untrusted rogue-ca "untrusted.stavrik.lurdek.de"
make_server wronghost ca "wrong.example"
rm -f ./*.srl
