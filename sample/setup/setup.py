"""The sample's setup tool: puts the sample game into the data folder.

A player's setup tool builds the game module from the player's own disc; this
one only copies the sample disc and module that ship with the program. It
speaks the same line protocol on standard output (STEP, PROGRESS, WRONG,
ERROR) and answers --check with exit status 0 when the game is in place.
"""
import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(os.path.dirname(HERE), "sample")
PIECES = ("orig", "tandemry.dll")


def built(data):
    return (os.path.isfile(os.path.join(data, "orig", "sys", "main.dol"))
            and os.path.isfile(os.path.join(data, "tandemry.dll")))


def say(line):
    print(line, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--iso")
    parser.add_argument("--force", action="store_true")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    if args.check:
        return 0 if built(args.data) else 1
    if args.iso:
        say("WRONG This copy builds only the sample game; start it without a disc image.")
        return 1
    if built(args.data) and not args.force:
        say("PROGRESS 100")
        return 0
    try:
        os.makedirs(args.data, exist_ok=True)
        say("STEP Copying the sample disc")
        target = os.path.join(args.data, "orig")
        staging = target + ".new"
        shutil.rmtree(staging, ignore_errors=True)
        shutil.copytree(os.path.join(SAMPLE, "orig"), staging)
        shutil.rmtree(target, ignore_errors=True)
        os.replace(staging, target)
        say("PROGRESS 50")
        say("STEP Installing the sample game")
        shutil.copyfile(os.path.join(SAMPLE, "tandemry.dll"), os.path.join(args.data, "tandemry.dll.new"))
        os.replace(os.path.join(args.data, "tandemry.dll.new"), os.path.join(args.data, "tandemry.dll"))
        with open(os.path.join(args.data, "symbols.tsv"), "w", encoding="utf-8") as symbols:
            symbols.write("address\tsize\tsection\tkind\tflags\tmangled\tname\n")
        say("PROGRESS 100")
    except OSError as e:
        say("ERROR Could not install the sample game: %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
