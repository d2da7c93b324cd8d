#!/usr/bin/env bash
# httplib-source.sh <cache folder>: prints the folder of cpp-httplib's header-only httplib.h, taken
# once from Debian's source package of the installed libcpp-httplib-dev. The tsan build compiles the
# library with the sanitizer from it: Debian's libcpp-httplib.so is not instrumented, and TSan would
# miss its calls (its close of a socket among them).
set -euo pipefail
cache=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)
dest=$cache/$version
if [[ -f $dest/httplib.h ]]; then
    echo "$dest"
    exit 0
fi

# A deb-src entry for each archive the installed package came from, in a source list and package
# lists of our own: the machine's apt configuration stays as it is, and no root is needed.
apt=$cache/apt
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
apt-cache policy libcpp-httplib-dev | awk -v version="$version" '
    /^ (\*\*\*|   ) [^ ]/ { here = ($2 == version); next }
    here && $2 ~ /^[a-z]+:\/\// { split($3, suite, "/"); print "deb-src " $2 " " suite[1] " " suite[2] }
' | sort -u >"$apt/sources.list"
if [[ ! -s $apt/sources.list ]]; then
    echo "httplib-source.sh: no archive lists libcpp-httplib-dev $version (apt-cache policy libcpp-httplib-dev)" >&2
    exit 1
fi
# The machine's apt configuration is read as it is, so its network settings (a proxy, say) apply;
# but none of its hooks runs: they are the machine's business (cleaning apt's cache, refreshing the
# software catalog as root), not this download's. A configuration file of our own clears them
# after the machine's is read, each list apt knows plus any other hook list the machine names.
hooks=(APT::Update::Pre-Invoke APT::Update::Post-Invoke APT::Update::Post-Invoke-Success
       DPkg::Pre-Invoke DPkg::Post-Invoke DPkg::Pre-Install-Pkgs)
mapfile -t -O ${#hooks[@]} hooks < <(apt-config dump | sed -nE 's/^((APT::Update|DPkg)::[^: ]*(Invoke|Install-Pkgs)[^: ]*)(::)? .*/\1/p' | sort -u)
printf '#clear %s;\n' "${hooks[@]}" >"$apt/no-hooks.conf"
options=(-q -c "$apt/no-hooks.conf" -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
         -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User="$(id -un)")
if apt-config "${options[@]}" dump | grep -qE '^(APT::Update|DPkg)::[^ ]*(Invoke|Install-Pkgs)[^ ]*:: '; then
    echo "httplib-source.sh: an apt hook is still configured after clearing them (apt-config dump)" >&2
    exit 1
fi
apt-get "${options[@]}" update >&2

work=$(mktemp -d "$cache/fetch.XXXXXX")
trap 'rm -rf "$work" "$apt"' EXIT
(cd "$work" && apt-get "${options[@]}" source --download-only "cpp-httplib=$version" >&2)
# apt checked the files against the archive's signed index; the unpack applies Debian's patches.
dpkg-source --no-check -x "$work"/cpp-httplib_*.dsc "$work/source" >&2
# The source holds the library as one header; Debian's split into a header and a .so happens in
# its own build. A split header declares what the .so defines, so tell one from the other.
if ! grep -q '^inline Server::Server()' "$work/source/httplib.h"; then
    echo "httplib-source.sh: $work/source/httplib.h is not the header-only form" >&2
    exit 1
fi
mkdir -p "$dest.partial"
cp "$work/source/httplib.h" "$work/source/LICENSE" "$dest.partial/"
rm -rf "$dest"
mv "$dest.partial" "$dest"
echo "$dest"
