"""Line editing for the interactive session: history and Tab completion."""
import os
import re

HISTORY_FILE = os.path.join("~", ".zerith_history")
# Characters that end a name, so Tab completes the name under the cursor.
_DELIMITERS = " \t\n\"'`()[]{},;:+-*/%^<>=!|&.@$#~?\\"
_IMPORT_OPENED = re.compile(r'\bimport\s+"$')


class Completer:
    """Names for readline: cast targets after `::`, modules inside `import "`,
    otherwise functions, the session's variables and keywords."""

    def __init__(self, session, vocabulary, line_buffer):
        self.session = session
        self.vocabulary = vocabulary
        self.line_buffer = line_buffer  # () -> (the line being edited, where the name starts)
        self.matches = []

    def candidates(self, before, text):
        if before.endswith("::"):
            # Cast targets are upper case; `5::dec` means DECIMAL.
            pool, text = self.vocabulary["casts"], text.upper()
        elif _IMPORT_OPENED.search(before):
            pool = self.vocabulary["modules"]  # readline closes the quote
        else:
            functions = [entry[0] for entry in self.session._functions()]
            pool = [*functions, *self.session._variable_names(), *self.vocabulary["keywords"]]
        return sorted({name for name in pool if name.startswith(text)})

    def complete(self, text, state):
        if state == 0:
            line, begin = self.line_buffer()
            self.matches = self.candidates(line[:begin], text)
        return self.matches[state] if state < len(self.matches) else None


class LineEditing:
    """readline set up for a session, or nothing where Python has no readline."""

    def __init__(self, session, vocabulary):
        try:
            import readline
        except ImportError:
            self.readline = None
            return
        self.readline = readline
        self.path = os.path.expanduser(HISTORY_FILE)
        try:
            readline.read_history_file(self.path)
        except OSError:
            pass
        readline.set_history_length(1000)
        completer = Completer(session, vocabulary, lambda: (readline.get_line_buffer(), readline.get_begidx()))
        readline.set_completer(completer.complete)
        readline.set_completer_delims(_DELIMITERS)
        if "libedit" in (readline.__doc__ or ""):
            readline.parse_and_bind("bind ^I rl_complete")
        else:
            readline.parse_and_bind("tab: complete")

    def save(self):
        if self.readline is None:
            return
        try:
            self.readline.write_history_file(self.path)
        except OSError:
            pass
