# bash complete-with-bash.sh FILE WORDS...: the words the bash completion in FILE offers for
# the command line WORDS (the last one being completed), one a line. FILE is sourced as
# bash-completion does, and its function called with what bash passes on Tab.
source "$1" || exit 2
shift
spec=$(complete -p "$1") || exit 2
function=${spec##*-F }
function=${function%% *}
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
"$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
