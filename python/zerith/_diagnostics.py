"""Error texts of the command line: the message, where it happened, a caret under it,
and a guess at the name that was meant."""
import difflib
import re
import unicodedata

_POSITION_SUFFIX = re.compile(r"^(.*) \(at position (\d+)\)$", re.DOTALL)
_UNKNOWN_VARIABLE = re.compile(r'^Unknown variable "(.+)"\.$')
_UNKNOWN_FUNCTION = re.compile(r"^Unknown function: (.+)\(\)\.$")


def split_error(error):
    """The message and byte position of a ZerithError ("... (at position n)")."""
    text = str(error)
    match = _POSITION_SUFFIX.match(text)
    if not match:
        return text, None
    return match.group(1), int(match.group(2))


def _char_width(char):
    if unicodedata.combining(char) or unicodedata.category(char) in ("Mn", "Me", "Cf"):
        return 0
    return 2 if unicodedata.east_asian_width(char) in ("W", "F") else 1


def _caret_indent(prefix):
    # Tabs are copied so the caret lines up however the terminal expands them.
    return "".join("\t" if char == "\t" else " " * _char_width(char) for char in prefix)


def format_error(source, error, origin=None, first_line=1):
    """The message, then the failing line with a caret under the failing position.

    `origin` names the file the source came from (`--> origin:line:column`);
    `first_line` is the line of that file the source starts on.
    """
    message, position = split_error(error)
    if position is None:
        return f"error: {message}"
    data = source.encode("utf-8")
    position = min(position, len(data))
    line_start = data.rfind(b"\n", 0, position) + 1
    line_end = data.find(b"\n", position)
    if line_end == -1:
        line_end = len(data)
    line = data[line_start:line_end].decode("utf-8", "replace").rstrip("\r")
    # A position inside a multi-byte character points at that character.
    prefix = data[line_start:position].decode("utf-8", "ignore")
    line_number = data.count(b"\n", 0, line_start) + first_line
    column = sum(_char_width(char) for char in prefix) + 1
    gutter = " " * len(str(line_number))
    where = f"{origin}:{line_number}:{column}" if origin else f"line {line_number}, column {column}"
    return f"error: {message}\n{gutter}--> {where}\n{line_number} | {line}\n{gutter} | {_caret_indent(prefix)}^"


def closest_name(name, known):
    """The known name `name` most likely misspells, or None."""
    matches = difflib.get_close_matches(name, sorted(set(known) - {name}), n=1, cutoff=0.6)
    return matches[0] if matches else None


def suggestion(error, variables, functions):
    """`did you mean "price"?` for an unknown variable or function close to a known one."""
    message, _ = split_error(error)
    for pattern, known in ((_UNKNOWN_VARIABLE, variables), (_UNKNOWN_FUNCTION, functions)):
        match = pattern.match(message)
        if match:
            name = closest_name(match.group(1), known)
            return f'did you mean "{name}"?' if name else None
    return None
