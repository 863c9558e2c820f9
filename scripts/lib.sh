# Shared by the scripts: installs the Debian packages listed in scripts/packages/*.txt
# (one name per line, # comments) that are not installed yet. Without lists it
# installs every list but corpus.txt and samples.txt, whose tools only the
# scripts run by hand need (scripts/base-corpus, scripts/samples): the tests read
# what those tools made from fixtures.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

ensure_packages() {
  local lists=("$@") missing=() name list
  if [ ${#lists[@]} -eq 0 ]; then
    for list in "$root"/scripts/packages/*.txt; do
      case ${list##*/} in corpus.txt | samples.txt) ;; *) lists+=("$list") ;; esac
    done
  fi
  while read -r name; do
    [ -n "$name" ] || continue
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' || missing+=("$name")
  done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "${lists[@]}" | sort -u)
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The number of processors, for parallel builds and test runs.
cpu_count() { nproc 2>/dev/null || echo 2; }
