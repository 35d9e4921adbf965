"""The zerith command-line session."""
import sys


def main(argv=None):
    return 0


if __name__ == "__main__":
    sys.exit(main())
