# Writes a program's manual page (troff, man macros) from its page in docs/, a small
# subset of Markdown as those pages use it:
#   "# NAME - summary" (first line)   the title and the NAME section
#   "## Heading", "### Heading"       .SH (upper case) and .SS
#   paragraphs, "- " bullets           .PP and .IP
#   indented (4 spaces) or ``` blocks  literal text (.nf)
#   "| a | b |" tables                 one tagged paragraph a row: the first cell as the tag
#   `code`, **bold**, [text](link)     bold, bold, the text alone; images are left out
# Usage: awk -v out=FILE -v section=1 -v version=V -f md2man.awk PAGE.md
# Nothing is written but OUT; a page without its title line is an error (status 1).

function esc(s) {
    gsub(/\\/, "\\e", s)
    return s
}

# The inline markup of one line of text, after escaping.
function inline(s,    r, code) {
    gsub(/!\[[^]]*\]\([^)]*\)/, "", s)
    while (match(s, /\[[^]]*\]\([^)]*\)/)) {
        r = substr(s, RSTART, RLENGTH)
        sub(/\]\([^)]*\)$/, "", r)
        s = substr(s, 1, RSTART - 1) substr(r, 2) substr(s, RSTART + RLENGTH)
    }
    r = ""
    while (match(s, /`[^`]*`/)) {
        code = substr(s, RSTART + 1, RLENGTH - 2)
        gsub(/-/, "\\-", code)
        r = r substr(s, 1, RSTART - 1) "\\fB" code "\\fR"
        s = substr(s, RSTART + RLENGTH)
    }
    s = r s
    while (match(s, /\*\*[^*]+\*\*/)) {
        s = substr(s, 1, RSTART - 1) "\\fB" substr(s, RSTART + 2, RLENGTH - 4) "\\fR" \
            substr(s, RSTART + RLENGTH)
    }
    return s
}

# A line of running text, guarded against being read as a request.
function text(s) {
    s = inline(esc(s))
    sub(/^[ \t]+/, "", s)
    if (s ~ /^[.']/) s = "\\&" s
    print s > out
}

function literal(s) {
    s = esc(s)
    gsub(/-/, "\\-", s)
    if (s ~ /^[.']/) s = "\\&" s
    print s > out
}

function trim(s) {
    sub(/^[ \t]+/, "", s)
    sub(/[ \t]+$/, "", s)
    return s
}

function table_row(line,    n, cells, i, rest) {
    sub(/^[ \t]*\|/, "", line)
    sub(/\|[ \t]*$/, "", line)
    n = split(line, cells, /\|/)
    if (trim(cells[1]) ~ /^:?-+:?$/) return
    if (!header_seen) {
        header_seen = 1
        for (i = 1; i <= n; i++) header[i] = trim(cells[i])
        columns = n
        return
    }
    print ".TP" > out
    text(trim(cells[1]))
    rest = ""
    for (i = 2; i <= n; i++) {
        if (trim(cells[i]) == "") continue
        # Past the second column each value is named by its column's heading.
        rest = rest (rest == "" ? "" : "; ") (i > 2 ? header[i] ": " : "") trim(cells[i])
    }
    if (rest != "") text(rest)
}

function end_block() {
    if (mode == "code") print ".fi\n.RE" > out
    mode = ""
}

BEGIN {
    if (section == "") section = 1
    mode = ""
    fenced = 0
}

NR == 1 {
    if ($0 !~ /^# /) {
        print "md2man: " FILENAME " does not start with a \"# name - summary\" line" > "/dev/stderr"
        failed = 1
        exit 1
    }
    title = substr($0, 3)
    name = title
    summary = ""
    if (match(title, / (-|—) /)) {
        name = substr(title, 1, RSTART - 1)
        summary = substr(title, RSTART + RLENGTH)
    }
    gsub(/`/, "", name)
    upper = toupper(name)
    print ".\\\" Made from docs/" name ".md by man/md2man.awk; edit the Markdown, not this file." > out
    printf ".TH \"%s\" \"%s\" \"\" \"kinrow_solvers %s\" \"User Commands\"\n", upper, section, version > out
    print ".SH NAME" > out
    s = esc(name)
    gsub(/-/, "\\-", s)
    print s " \\- " inline(esc(summary)) > out
    next
}

fenced {
    if ($0 ~ /^[ \t]*```/) {
        fenced = 0
        end_block()
        next
    }
    literal($0)
    next
}

/^[ \t]*```/ {
    end_block()
    print ".sp\n.RS 4\n.nf" > out
    mode = "code"
    fenced = 1
    next
}

/^    / && mode != "list" {
    if (mode != "code") {
        end_block()
        print ".sp\n.RS 4\n.nf" > out
        mode = "code"
    }
    for (; pending_blank > 0; pending_blank--) print "" > out
    literal(substr($0, 5))
    next
}

/^[ \t]*$/ {
    if (mode == "code") {
        # A blank line inside an indented block belongs to it when the block goes on.
        pending_blank++
        next
    }
    end_block()
    next
}

{
    if (mode == "code" && pending_blank) {
        end_block()
    }
    pending_blank = 0
}

/^### / { end_block(); print ".SS \"" inline(esc(substr($0, 5))) "\"" > out; next }
/^## / { end_block(); print ".SH \"" toupper(inline(esc(substr($0, 4)))) "\"" > out; next }
/^!\[/ { next }

/^[ \t]*\|/ {
    if (mode != "table") {
        end_block()
        mode = "table"
        header_seen = 0
    }
    table_row($0)
    next
}

/^- / {
    end_block()
    print ".IP \\(bu 2" > out
    mode = "list"
    text(substr($0, 3))
    next
}

{
    if (mode == "list" && $0 ~ /^  /) {
        text($0)
        next
    }
    if (mode != "para") {
        end_block()
        print ".PP" > out
        mode = "para"
    }
    text($0)
}

END {
    if (failed) exit 1
    end_block()
    close(out)
}
