#!/usr/bin/env bash
# The manual pages and the bash completion held against vantrel-cli itself, so that they
# cannot drift from the program: both pages render without a warning; every command the
# program's --help lists has its entry in the vantrel-cli page and is offered by the
# completion, as is every option each command's own --help names, with the values it spells
# out (--method mmc|mmc-msf|...); and the completion offers disc images, folders and the
# parts of words bash splits at "=" and ":".
# $1, $2: the pages of vantrel and vantrel-cli, $3: the completion, $4: the vantrel-cli program.
# The completion is tried on its own and, where the system has bash-completion, under it too
# (BASH_COMPLETION_SCRIPT names another copy of its bash_completion script).
set -euo pipefail
app_page=$1 cli_page=$2 completion=$3 cli=$4
bash_completion=${BASH_COMPLETION_SCRIPT:-/usr/share/bash-completion/bash_completion}
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# A locale every system has, so that man has nothing to say about the caller's; man-db's
# system-call filter off, as containers may refuse it.
export LC_ALL=C.UTF-8 MAN_DISABLE_SECCOMP=1

# --- the pages render, without a warning from man or groff
for page in "$app_page" "$cli_page"; do
    shown=$(MANWIDTH=80 man --warnings -l "$page" 2>"$dir/man.err") || fail "man -l $page failed"
    [[ -s $dir/man.err ]] && fail "man warns about $page: $(cat "$dir/man.err")"
    grep -q '^NAME$' <<<"$shown" || fail "man -l $page shows no page"
    groff -man -Tutf8 -ww -z "$page" 2>"$dir/groff.err" || fail "groff failed on $page"
    [[ -s $dir/groff.err ]] && fail "groff warns about $page: $(cat "$dir/groff.err")"
done

# The vantrel-cli page as plain text, without hyphenation, so that every name stays whole.
page_text=$(groff -man -Tascii -rHY=0 -P-cbou "$cli_page" 2>/dev/null)
section() { awk -v name="$1" '$0 == name { on = 1; next } /^[A-Z]/ { on = 0 } on' <<<"$page_text"; }
synopsis=$(section SYNOPSIS)
commands_section=$(section COMMANDS)
# Where the options must be described: anywhere but in the examples.
described=$(awk '/^EXAMPLES$/ { skip = 1; next } /^[A-Z]/ { skip = 0 } !skip' <<<"$page_text")

# --- what the program says it takes
mapfile -t commands < <("$cli" --help | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p')
((${#commands[@]} > 0)) || fail "no commands in the output of $cli --help"
declare -A options_of
value_sets=() # "COMMAND OPTION a|b|c"
for command in "${commands[@]}"; do
    usage=$("$cli" "$command" --help)
    options_of[$command]=$(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$usage" | sort -u | tr '\n' ' ' || true)
    while read -r option values; do
        value_sets+=("$command $option $values")
    done < <(grep -oE -- '--[a-z][a-z0-9-]* [a-z0-9-]+(\|[a-z0-9-]+)+' <<<"$usage" || true)
done

# --- the vantrel-cli page has them all
for command in "${commands[@]}"; do
    grep -qE "^ +vantrel-cli +$command( |\$)" <<<"$synopsis" || fail "$cli_page: no $command in SYNOPSIS"
    grep -qE "^ {7}$command( |\$)" <<<"$commands_section" || fail "$cli_page: no entry for $command in COMMANDS"
    for option in ${options_of[$command]}; do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$described" ||
            fail "$cli_page: no $option (from vantrel-cli $command --help)"
    done
done

# --- the completion
echo "[Database]" >"$dir/settings.ini"
printf 'DiscsTxt=cdplayer.ini\r\nSaveToDiscsTxt=1\r\n[CdText]\r\nEnable=1\r\n' >>"$dir/settings.ini"
touch "$dir/disc.cue" "$dir/OTHER.CCD" "$dir/notes.txt" "$dir/graphics.cdg"
mkdir "$dir/folder"

# Runs in a subshell: loads bash-completion's script ($1, unless empty) and the completion,
# then checks the replies. Its status is 1 when a check failed.
completion_checks() {
    local mode="with bash-completion"
    [[ -n $1 ]] || mode="without bash-completion"
    set +eu # as in an interactive shell
    if [[ -n $1 ]]; then
        source "$1" || {
            fail "cannot load $1"
            return 1
        }
    fi
    source "$completion" || {
        fail "cannot load $completion"
        return 1
    }
    local registered function
    registered=$(complete -p vantrel-cli 2>/dev/null)
    function=$(sed -n 's/.*-F \([^ ]*\).*/\1/p' <<<"$registered")
    [[ -n $function ]] || {
        fail "$completion registers no function for vantrel-cli"
        return 1
    }

    # The replies for a line typed up to its end, one a line; COMP_WORDS split as bash
    # splits them: at blanks, and around runs of "=" and ":".
    offers() {
        local line=$1 word rest
        local -
        set -f
        COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=()
        for word in $line; do
            rest=$word
            while [[ $rest =~ ^([^=:]*)([=:]+)(.*)$ ]]; do
                [[ -n ${BASH_REMATCH[1]} ]] && COMP_WORDS+=("${BASH_REMATCH[1]}")
                COMP_WORDS+=("${BASH_REMATCH[2]}")
                rest=${BASH_REMATCH[3]}
            done
            [[ -n $rest ]] && COMP_WORDS+=("$rest")
        done
        [[ $line == *' ' ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMPREPLY=()
        "$function" vantrel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}"
    }

    local command option replies offered_commands
    offered_commands=$(offers "vantrel-cli ")
    for command in "${commands[@]}"; do
        grep -qxF -- "$command" <<<"$offered_commands" ||
            fail "$mode: the completion does not offer the command $command"
        replies=$(offers "vantrel-cli $command --")
        for option in ${options_of[$command]}; do
            grep -qxF -- "$option" <<<"$replies" || fail "$mode: no $option offered after 'vantrel-cli $command'"
        done
    done
    local value_set values
    for value_set in "${value_sets[@]}"; do
        read -r command option values <<<"$value_set"
        replies=$(offers "vantrel-cli $command $option " | sort)
        [[ $replies == "$(tr '|' '\n' <<<"$values" | sort)" ]] ||
            fail "$mode: 'vantrel-cli $command $option' offers" $replies "instead of $values"
    done

    # line | replies it must have (blank-separated) | replies it must not have
    local cases=(
        "vantrel-cli r|rip|"
        "vantrel-cli rip --im|--image|"
        "vantrel-cli toc --image $dir/|$dir/disc.cue $dir/OTHER.CCD $dir/folder|$dir/notes.txt $dir/graphics.cdg"
        "vantrel-cli rip --out $dir/|$dir/folder|$dir/disc.cue"
        "vantrel-cli cdg $dir/|$dir/graphics.cdg $dir/folder|$dir/notes.txt"
        "vantrel-cli toc --drive D: --p|--pregaps|"
        "vantrel-cli rip --drive-option jitter=40,se|40,seed=|"
        "vantrel-cli ini-get $dir/settings.ini |Database CdText|"
        "vantrel-cli ini-get $dir/settings.ini Database S|SaveToDiscsTxt|"
    )
    local entry line wanted unwanted reply
    for entry in "${cases[@]}"; do
        IFS='|' read -r line wanted unwanted <<<"$entry"
        replies=$(offers "$line")
        for reply in $wanted; do
            grep -qxF -- "$reply" <<<"$replies" || fail "$mode: '$line' does not offer $reply (offers:" $replies ")"
        done
        for reply in $unwanted; do
            grep -qxF -- "$reply" <<<"$replies" && fail "$mode: '$line' offers $reply"
        done
    done
    return $failed
}

(completion_checks "") || failed=1
if [[ -r $bash_completion ]]; then
    (completion_checks "$bash_completion") || failed=1
else
    echo "note: no $bash_completion, the completion was tried without bash-completion only"
fi

((failed == 0)) && echo "the pages and the completion agree with $cli"
exit $failed
