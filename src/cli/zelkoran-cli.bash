# bash completion for zelkoran-cli: its commands, their options, and send's remote commands.
# Server names are not completed: finding them takes a browse of the network.

_zelkoran_cli()
{
    # Words split at white space only: COMP_WORDS would also split "10.0.0.5:8080" at ":" and
    # "--timeout=2" at "=".
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words
    read -ra words <<< "$line"
    [[ -z $line || $line == *[[:space:]] ]] && words+=("")
    local count=${#words[@]}
    local cur=${words[count-1]}
    local prev=""
    ((count > 1)) && prev=${words[count-2]}
    local commands="list use current send text probe help"
    local command="" i word

    # The command: the first word that is neither a global option nor --server's address.
    for ((i = 1; i < count - 1; i++)); do
        word=${words[i]}
        case $word in
            --server) ((i++)) ;;
            -*) ;;
            *) command=$word; break ;;
        esac
    done

    case $prev in
        --server|--timeout|--hold) COMPREPLY=(); return ;;
    esac

    local offered
    case $command in
        "")
            if [[ $cur == -* ]]; then
                offered="--server --help --version"
            else
                offered=$commands
            fi ;;
        list) offered="--json --timeout --help" ;;
        use) offered="--timeout --help" ;;
        send)
            if [[ $cur == -* ]]; then
                offered="--hold --help"
            else
                offered="up down left right select selecth menu play"
            fi ;;
        current|text|probe) offered="--help" ;;
        help) offered="list use current send text probe" ;;
        *) offered="" ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$offered" -- "$cur")
}
complete -F _zelkoran_cli zelkoran-cli
