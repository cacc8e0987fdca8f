
# Completes the subcommands (after help too), the options of the command line
# so far (read from the driver's own help), the program and family names of
# --programs (a comma-separated list) and the program names of history's
# --programs, the size classes, the target levels, the formats of compare and
# export, folders, history files, the results files of compare and export,
# report's folder and the file limits writes.
_loopwalk()
{
    local cur prev words cword split
    _init_completion -s || return

    # The subcommands, as the driver's help lists them.
    local subcommands subcommand="" word
    subcommands=$("$1" --help 2>/dev/null |
        sed -n '/^Subcommands:/,$s/^  \([a-z][a-z-]*\)$/\1/p')
    for word in "${words[@]:1:cword-1}"; do
        if [[ " ${subcommands//$'\n'/ } " == *" $word "* ]]; then
            subcommand=$word
            break
        fi
    done

    case $prev in
        -p | --programs | --program)
            if [[ $subcommand == history ]]; then
                # One program: the history of a family is refused.
                mapfile -t COMPREPLY < <(compgen -W "$_loopwalk_programs" -- "$cur")
                return
            fi
            ;;&
        -p | --programs)
            local done_part=""
            [[ $cur == *,* ]] && done_part=${cur%,*},
            mapfile -t COMPREPLY < <(compgen -P "$done_part" \
                -W "$_loopwalk_families $_loopwalk_programs" -- "${cur##*,}")
            compopt -o nospace
            return
            ;;
        -s | --size)
            mapfile -t COMPREPLY < <(compgen -W "$_loopwalk_sizes" -- "$cur")
            return
            ;;
        --target)
            mapfile -t COMPREPLY < <(compgen -W "$_loopwalk_targets" -- "$cur")
            return
            ;;
        --format)
            local formats=$_loopwalk_compare_formats
            [[ $subcommand == export ]] && formats=$_loopwalk_export_formats
            mapfile -t COMPREPLY < <(compgen -W "$formats" -- "$cur")
            return
            ;;
        -o | --output)
            # limits writes one file; the others write into a folder.
            if [[ $subcommand == limits ]]; then
                _filedir json
                return
            fi
            ;;&
        --bin-dir | -o | --output | --plot | --cache)
            _filedir -d
            return
            ;;
        --db | --merge)
            _filedir sqlite
            return
            ;;
        --add)
            _filedir json
            return
            ;;
        -n | --orders | --order | -k | --runs | --min-runs | --max-runs | --precision | --ratio-precision | \
            --max-time | --seed | --pin | --timeout | -j | --jobs | --threshold | -c | --compilers | -l | \
            --levels | -f | --flags)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        # Each option once, though the help names some in others' descriptions too.
        mapfile -t COMPREPLY < <(compgen -W "$(_parse_help "$1" "$subcommand --help" | awk '!seen[$0]++')" -- "$cur")
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    elif [[ $subcommand == compare || $subcommand == export ]]; then
        _filedir json
    elif [[ $subcommand == report ]]; then
        _filedir -d
    elif [[ -z $subcommand || $subcommand == help ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$subcommands" -- "$cur")
    fi
} &&
    complete -F _loopwalk loopwalk

# ex: filetype=sh
