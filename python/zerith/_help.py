"""`help` and `help NAME` in the command-line session."""
from zerith import ZerithError
from zerith._diagnostics import closest_name

OVERVIEW = """\
Type a statement and press Enter: its result and type are printed. Names bound
with `let` and declared functions stay for the rest of the session; a statement
left open (a bracket, a trailing operator) continues on the next line.

  help NAME    what a function, variable, keyword, module or cast target is
  Tab          completes functions, variables, keywords, modules and casts
  Ctrl-C       drops the line being typed, or stops a running calculation
  exit, quit   leave (so does Ctrl-D)

The language and every function are described in docs/language.md."""


def describe(name, session, vocabulary):
    """What `name` stands for in this session, as lines of text."""
    functions = {entry[0]: entry for entry in session._functions()}
    key = name.lower()  # function names, keywords and cast targets ignore case
    if key in functions:
        _, arity, signature = functions[key]
        head = f"{key}{signature}" if signature else f"{key}(...)"
        return f"{head}\n  a function; takes {arity}."
    variables = session._variable_names()
    if name in variables:
        return f"{name}: {session.check(name)}\n  a variable of this session."
    if key in vocabulary["keywords"]:
        return f"{key}\n  a keyword of the language."
    if name in vocabulary["modules"]:
        return f'{name}\n  a module; import "{name}" adds its functions.'
    if name.upper() in vocabulary["casts"]:
        return f"{name.upper()}\n  a cast target, as in x::{name.upper()}."
    known = [*functions, *variables, *vocabulary["keywords"], *vocabulary["modules"]]
    guess = closest_name(name, known)
    return f'No function or variable named "{name}".' + (f'\ndid you mean "{guess}"?' if guess else "")


def help_text(topic, session, vocabulary):
    """The overview without a topic, otherwise what the topic names."""
    if not topic:
        return OVERVIEW
    try:
        return describe(topic, session, vocabulary)
    except ZerithError as error:  # a variable whose type cannot be told
        return str(error)
