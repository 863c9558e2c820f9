#!/usr/bin/env bash
# The shell completions of kelvane-cli and kelvane as a user meets them: bash
# and zsh run interactively on a pseudo-terminal (tmux), Tab pressed and the
# screen read, and fish asked with `complete -C`. Each shell finds the files by
# its own lookup: bash-completion's loader and fish in XDG_DATA_DIRS, zsh in
# fpath. The options every shell must offer are read from the programs'
# --help, so an option added to a program and not to a completion fails here.
#   test_completion.sh                   the installed programs and completions
#   test_completion.sh --prefix P        those under the install prefix P
#   test_completion.sh --source DIR BIN...   the completion sources in DIR, the
#                                        programs in the folders BIN
# kelvane's cases are left out where no kelvane program is found. The thread
# counts are checked at 12 (nproc obeys OMP_NUM_THREADS), where order by text
# and order by number differ.
set -euo pipefail

fail() { echo "test_completion: $*" >&2; exit 1; }
for tool in tmux zsh fish; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -f /usr/share/bash-completion/bash_completion ] || fail "bash-completion is not installed"

work=$(mktemp -d)
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
share=/usr/share path=$PATH
case ${1:-} in
--prefix)
  share=$(cd "$2" && pwd)/share path=$(cd "$2" && pwd)/bin:$PATH
  ;;
--source)
  # Laid out as an install lays them out, so that the shells' lookup is the one
  # tested.
  source_dir=$(cd "$2" && pwd) share=$work/share path=
  shift 2
  for bin in "$@"; do path=$(cd "$bin" && pwd):$path; done
  path=$path$PATH
  mkdir -p "$share/bash-completion/completions" "$share/zsh/site-functions" "$share/fish/vendor_completions.d"
  for program in kelvane-cli kelvane; do
    cp "$source_dir/$program.bash-completion" "$share/bash-completion/completions/$program"
    cp "$source_dir/$program.zsh-completion" "$share/zsh/site-functions/_$program"
    cp "$source_dir/$program.fish-completion" "$share/fish/vendor_completions.d/$program.fish"
  done
  ;;
'') ;;
*) fail "usage: test_completion.sh [--prefix P | --source DIR BIN...]" ;;
esac
zsh_dirs=()
for dir in "$share"/zsh/*/; do
  compgen -G "${dir}_kelvane*" >/dev/null && zsh_dirs+=("${dir%/}")
done
[ "$share" = /usr/share ] && zsh_dirs=()

programs=(kelvane-cli)
PATH=$path command -v kelvane-cli >/dev/null || fail "no kelvane-cli in $path"
PATH=$path command -v kelvane >/dev/null && programs+=(kelvane)

# The options in a program's --help: "-B, --base=PATH" gives -B and --base.
short_options() { PATH=$path "$1" --help | sed -n 's/^ \{1,6\}\(-[[:alnum:]]\),.*/\1/p'; }
long_options() { PATH=$path "$1" --help | sed -n 's/^ \{1,6\}\(-[[:alnum:]], \+\)\?\(--[a-z][a-z-]*\).*/\2/p'; }
[ "$(long_options kelvane-cli | wc -l)" -ge 10 ] || fail "kelvane-cli --help lists too few options"

mkdir "$work/files" "$work/home"
touch "$work/files/picture" "$work/files/other" "$work/files/-dash"
mkdir "$work/files/folder"
environment=(env -i "HOME=$work/home" "ZDOTDIR=$work/home" "TERM=screen" "PATH=$path" "OMP_NUM_THREADS=12"
  "LC_ALL=C.UTF-8" "XDG_DATA_DIRS=$share:/usr/share")
cat >"$work/home/.bashrc" <<'EOF'
PS1='> '
bind 'set show-all-if-ambiguous on'
bind 'set completion-query-items -1'
bind 'set page-completions off'
bind 'set print-completions-horizontally on'
bind 'set bell-style none'
source /usr/share/bash-completion/bash_completion
EOF
{
  echo "PS1='> '"
  [ ${#zsh_dirs[@]} -eq 0 ] || printf 'fpath=(%q $fpath)\n' "${zsh_dirs[@]}"
  echo 'autoload -Uz compinit && compinit -u -D'
  echo 'unsetopt LIST_AMBIGUOUS BEEP'
  echo 'setopt LIST_ROWS_FIRST'
  echo 'LISTMAX=0'
} >"$work/home/.zshrc"

screen() { tmux -S "$work/tmux" capture-pane -p -t "$1" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
# Waits for the pane's screen to differ from BEFORE and then to stay the same
# for a moment; prints it.
settled() {  # pane, screen before
  local now last='' same=0 tries
  for ((tries = 0; tries < 200; tries++)); do
    now=$(screen "$1")
    if [ "$now" != "$2" ] && [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ $same -lt 4 ] || { printf '%s\n' "$now"; return; }
    else
      same=0
    fi
    last=$now
    sleep 0.05
  done
  fail "$1: the screen did not settle: $now"
}

start_shell() {  # shell
  tmux -S "$work/tmux" -f /dev/null new-session -d -s "$1" -x 160 -y 60 -c "$work/files" "${environment[@]}" "$1" -i
  settled "$1" "" >/dev/null
}

# What Tab gives at the end of LINE: "line TEXT" for the line as Tab left it,
# then "offer WORD" for each word offered, in the order shown.
tab() {  # shell, line
  local shell=$1 line=$2 before after
  if [ "$shell" = fish ]; then
    (cd "$work/files" && "${environment[@]}" fish -c 'complete -C $argv[1]' "$line") | cut -f1 |
      sed 's/^[^=]*=//' | sed 's/^/offer /'
    return
  fi
  tmux -S "$work/tmux" send-keys -t "$shell" C-u C-l
  settled "$shell" "" >/dev/null
  before=$(screen "$shell")
  tmux -S "$work/tmux" send-keys -t "$shell" -l "$line"
  before=$(settled "$shell" "$before")
  tmux -S "$work/tmux" send-keys -t "$shell" Tab
  after=$(settled "$shell" "$before") || true
  awk -v shell="$shell" '
    /^> / { if (!prompts++) print "line " substr($0, 3); next }
    prompts == 1 {
      if (shell == "zsh") sub(/ +-- .*/, "")
      for (i = 1; i <= NF; ++i) { word = $i; sub(/=$/, "", word); print "offer " word }
    }' <<<"$after"
}

# One case a line: the shells, the line typed (a last " _" is a blank typed
# last), what Tab must give there:
#   offers-short P / offers-long P   every short or long option in P's --help
#   offers WORD...                   each WORD, among others
#   numbers                          the thread counts 1 to 12, in this order
#   gives TEXT                       the line completed to TEXT (fish: its last
#                                    word the one offer)
cases='
bash zsh fish | kelvane-cli -              | offers-short kelvane-cli
bash zsh fish | kelvane-cli --             | offers-long kelvane-cli
bash zsh fish | kelvane-cli --mi           | gives kelvane-cli --mime-type
bash zsh fish | kelvane-cli -j _           | numbers
bash zsh fish | kelvane-cli --jobs=        | numbers
bash zsh fish | kelvane-cli -B p           | gives kelvane-cli -B picture
bash zsh fish | kelvane-cli --base=p       | gives kelvane-cli --base=picture
bash zsh fish | kelvane-cli -f p           | gives kelvane-cli -f picture
bash zsh fish | kelvane-cli --files-from p | gives kelvane-cli --files-from picture
bash zsh fish | kelvane-cli --check-base p | gives kelvane-cli --check-base picture
bash zsh fish | kelvane-cli --check-base=p | gives kelvane-cli --check-base=picture
bash zsh fish | kelvane-cli -b p           | gives kelvane-cli -b picture
bash zsh fish | kelvane-cli -j 2 p         | gives kelvane-cli -j 2 picture
bash zsh fish | kelvane-cli -- -d          | gives kelvane-cli -- -dash
bash zsh fish | kelvane-cli --against _     | gives kelvane-cli --against folder/
bash zsh fish | kelvane-cli --against=     | gives kelvane-cli --against=folder/
bash zsh fish | kelvane --                 | offers-long kelvane
bash zsh fish | kelvane -pl                | gives kelvane -platform
bash zsh fish | kelvane p                  | gives kelvane picture
bash zsh fish | kelvane -- -d              | gives kelvane -- -dash
'

failures=0
for shell in bash zsh fish; do
  [ "$shell" = fish ] || start_shell "$shell"
  while IFS='|' read -r shells line expect; do
    [[ " $shells " == *" $shell "* ]] || continue
    line=$(sed 's/^ *//; s/ *$//' <<<"$line")
    read -r kind want <<<"$expect"
    [[ " ${programs[*]} " == *" ${line%% *} "* ]] || continue
    [[ $line != *' _' ]] || line="${line%_}"
    got=$(tab "$shell" "$line")
    offered=$(sed -n 's/^offer //p' <<<"$got")
    wrong=
    case $kind in
    offers-short | offers-long)
      for option in $("${kind#offers-}_options" "$want"); do
        grep -qxF -- "$option" <<<"$offered" || wrong+=" no $option;"
      done
      ;;
    numbers)
      [ "$(tr '\n' ' ' <<<"$offered")" = "$(seq -s ' ' 1 12) " ] || wrong=" not 1 to 12 in order;"
      ;;
    gives)
      if [ "$shell" = fish ]; then
        [ "$offered" = "${want##* }" ] || [ "$offered" = "${want##*=}" ] || wrong=" not ${want##* } alone;"
      else
        [ "$(sed -n 's/^line //p' <<<"$got" | sed 's/ *$//')" = "$want" ] || wrong=" not '$want';"
      fi
      ;;
    esac
    if [ -n "$wrong" ]; then
      echo "FAIL $shell: '$line':$wrong got:" >&2
      sed 's/^/  /' <<<"$got" >&2
      failures=$((failures + 1))
    else
      echo "ok   $shell: '$line'"
    fi
  done <<<"$cases"
done
[ $failures -eq 0 ] || fail "$failures cases failed"
echo "test_completion: every case passed (${programs[*]})"
