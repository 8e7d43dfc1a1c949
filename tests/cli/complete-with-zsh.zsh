# zsh -f complete-with-zsh.zsh DIR WORDS...: the words zsh's completion system offers when
# Tab is pressed after the command line WORDS (the last one being completed), with the
# completion functions of DIR first in fpath, on one line. It drives an interactive zsh on a
# pseudo-terminal, as a user would.
zmodload zsh/zpty || exit 2
dir=$1
shift
zpty shell zsh -f -i || exit 2
zpty -w shell "PS1= RPS1=; fpath=(${(q)dir} \$fpath)"
zpty -w shell 'autoload -U compinit && compinit -u -D && bindkey "^I" complete-word'
# Every word a completion function offers goes through compadd; keep those that match.
zpty -w shell 'typeset -ga offered; compadd() {
  if (( ! ${@[(I)-[OAD]*]} )); then local -a found; builtin compadd -O found "$@"; offered+=($found); fi
  builtin compadd "$@"
}'
# The markers are spelt apart so that the terminal's echo of this line does not hold them.
zpty -w shell 'report() { print -r -- "<offer""ed>${(j: :)${(u)offered}}</offer""ed>" }; comppostfuncs=(report)'
zpty -w -n shell "$*"$'\t'
zpty -r shell output '*</offered>*' || exit 2
zpty -d shell
output=${output##*<offered>}
print -r -- ${output%%</offered>*}
