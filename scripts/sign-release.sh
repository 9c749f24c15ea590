#!/bin/sh
# Signs Corvane release files with the release key, which Corvane checks
# before it installs an update.
#
#   scripts/sign-release.sh init         make the release key pair (once)
#   scripts/sign-release.sh FILE...      sign release files
#
# The private key lives outside the repository, at $CORVANE_RELEASE_KEY
# (default: ~/.local/share/corvane-release/release-key.pem); keep a copy of
# it somewhere safe and offline. `init` writes its public half to
# data/update/release-key.pem, which release builds compile in: commit that
# file, and never the private key.
#
# Signing writes, beside the files: FILE.sig for each file (a detached
# Ed25519 signature, 64 bytes), SHA256SUMS listing them all and
# SHA256SUMS.sig. Publish all of them with the release. Every signature is
# checked against the public key before the script ends.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd -P)
public="$root/data/update/release-key.pem"
key=${CORVANE_RELEASE_KEY:-${XDG_DATA_HOME:-$HOME/.local/share}/corvane-release/release-key.pem}

fail() {
    echo "sign-release.sh: $*" >&2
    exit 1
}

command -v openssl >/dev/null 2>&1 || fail "openssl is needed (apt-get install openssl)"
command -v sha256sum >/dev/null 2>&1 || fail "sha256sum is needed (coreutils)"

make_key() {
    [ ! -e "$key" ] || fail "$key already exists; the release key is made only once"
    case "$(realpath -m -- "$key")/" in
        "$root"/*) fail "the private key must not be kept inside the repository ($key)" ;;
    esac
    mkdir -p "$(dirname "$key")"
    chmod 700 "$(dirname "$key")"
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$key")
    mkdir -p "$(dirname "$public")"
    openssl pkey -in "$key" -pubout -out "$public"
    echo "Private key: $key (back it up offline; never commit it)"
    echo "Public key:  $public (commit it: release builds compile it in)"
}

sign_file() {
    openssl pkeyutl -sign -inkey "$key" -rawin -in "$1" -out "$1.sig"
    openssl pkeyutl -verify -pubin -inkey "$2" -rawin -in "$1" -sigfile "$1.sig" >/dev/null ||
        fail "the signature of $1 does not verify"
}

sign_files() {
    [ -f "$key" ] || fail "no release key at $key (make it once with: $0 init)"
    for file in "$@"; do
        [ -f "$file" ] || fail "$file is not a file"
    done
    folder=$(dirname "$1")
    for file in "$@"; do
        [ "$(dirname "$file")" = "$folder" ] || fail "the files to sign must be in one folder"
        case "$(basename "$file")" in
            SHA256SUMS|SHA256SUMS.sig|*.sig) fail "$file is written by this script, not signed by hand" ;;
        esac
    done

    # Checked with the key's own public half; a key that is not the one
    # release builds carry signs files that only a test build accepts.
    own_public=$(mktemp)
    trap 'rm -f "$own_public"' EXIT
    openssl pkey -in "$key" -pubout -out "$own_public"
    if ! cmp -s "$own_public" "$public"; then
        echo "sign-release.sh: note: $key is not the key in data/update/release-key.pem;" \
             "release builds will refuse these signatures" >&2
    fi

    for file in "$@"; do
        sign_file "$file" "$own_public"
        echo "signed $file -> $file.sig"
    done
    (
        cd "$folder"
        for file in "$@"; do
            basename "$file"
        done | LC_ALL=C sort | while IFS= read -r name; do
            sha256sum -- "$name"
        done >SHA256SUMS
    )
    sign_file "$folder/SHA256SUMS" "$own_public"
    echo "signed $folder/SHA256SUMS -> $folder/SHA256SUMS.sig"
}

[ $# -ge 1 ] || fail "usage: $0 init | $0 FILE..."
if [ "$1" = init ]; then
    [ $# -eq 1 ] || fail "usage: $0 init"
    make_key
else
    sign_files "$@"
fi
