#!/usr/bin/env python3
"""Generates random layout trees in the fixtures' format, for recording with record.py.

Three families of trees of 1 to 40 nodes: "flex" (nested flex containers with border-box
sizes in px, % and auto, every alignment value, wrapping, gaps, min/max, flex factors and
bases, auto margins, text-like leaves), "absolute" (the same with absolutely positioned
children: insets, sizes, auto margins and alignment, in flex and grid containers) and "grid"
(grid containers with templates of every track kind, repeat(), implicit tracks, auto-flow,
line, negative-line and span placement, gaps and item alignment). The same seed always gives
the same trees.

    random_trees.py --seed 22 --count 300 --out /tmp/trees.json

writes 300 trees of each family, named "<family>-<number>". The committed random.json holds
the first 60 of each family of that set (--keep 60); record.py records them.
"""
import argparse
import json
import random

ALIGN_ITEMS = ["normal", "start", "end", "flex-start", "flex-end", "center", "baseline",
               "stretch"]
ALIGN_CONTENT = ["normal", "start", "end", "flex-start", "flex-end", "center", "stretch",
                 "space-between", "space-around", "space-evenly"]


class Generator:
    def __init__(self, rng, family):
        self.rng = rng
        self.family = family
        self.budget = 0

    def chance(self, p):
        return self.rng.random() < p

    def px(self, low, high):
        return f"{self.rng.randint(low, high)}px"

    def pct(self, low, high):
        return f"{self.rng.randint(low, high)}%"

    def size_value(self):
        r = self.rng.random()
        if r < 0.45:
            return self.px(0, 160)
        if r < 0.7:
            return self.pct(5, 100)
        return "auto"

    def edges(self, allow_auto, percent, high):
        values = []
        for _ in range(self.rng.choice([1, 2, 4])):
            r = self.rng.random()
            if allow_auto and r < 0.15:
                values.append("auto")
            elif percent and r < 0.3:
                values.append(self.pct(1, 15))
            else:
                values.append(self.px(0, high))
        return " ".join(values)

    def box_declarations(self, decl, in_grid):
        """Sizes, limits, margins, padding and borders of any box."""
        if self.chance(0.4):
            decl.append(f"width:{self.size_value()}")
        if self.chance(0.35):
            decl.append(f"height:{self.size_value()}")
        if self.chance(0.15):
            decl.append(f"min-width:{self.rng.choice([self.px(0, 120), self.pct(5, 80)])}")
        if self.chance(0.15):
            decl.append(f"min-height:{self.rng.choice([self.px(0, 120), self.pct(5, 80)])}")
        if self.chance(0.15):
            decl.append(f"max-width:{self.rng.choice([self.px(0, 200), self.pct(10, 100)])}")
        if self.chance(0.15):
            decl.append(f"max-height:{self.rng.choice([self.px(0, 200), self.pct(10, 100)])}")
        if self.chance(0.3):
            decl.append(f"margin:{self.edges(True, True, 20)}")
        if self.chance(0.35):
            decl.append(f"padding:{self.edges(False, True, 20)}")
        if self.chance(0.25):
            decl.append(f"border-width:{self.edges(False, False, 8)}")

    def item_declarations(self, decl, parent):
        """What a box reads as the item of its parent."""
        if parent == "flex":
            if self.chance(0.4):
                decl.append(f"flex-grow:{self.rng.choice([0, 1, 1, 2, 0.5, 3])}")
            if self.chance(0.3):
                decl.append(f"flex-shrink:{self.rng.choice([0, 1, 2, 0.5, 4])}")
            if self.chance(0.35):
                decl.append("flex-basis:" + self.rng.choice(
                    ["auto", "0px", self.px(0, 150), self.pct(10, 80)]))
            if self.chance(0.3):
                decl.append(f"align-self:{self.rng.choice(ALIGN_ITEMS[1:] + ['auto'])}")
        elif parent == "grid":
            if self.chance(0.3):
                decl.append(f"align-self:{self.rng.choice(['start', 'end', 'center', 'stretch', 'baseline', 'auto'])}")
            if self.chance(0.3):
                decl.append(f"justify-self:{self.rng.choice(['start', 'end', 'center', 'stretch', 'auto'])}")
            self.placement(decl)
        if self.chance(0.08):
            decl.append(f"left:{self.rng.choice([self.px(-10, 20), self.pct(1, 20)])}")
        if self.chance(0.06):
            decl.append(f"top:{self.rng.choice([self.px(-10, 20), self.pct(1, 20)])}")

    def placement(self, decl):
        for axis in ("grid-row", "grid-column"):
            r = self.rng.random()
            if r < 0.45:
                continue
            if r < 0.6:
                decl.append(f"{axis}:{self.rng.randint(1, 4)}")
            elif r < 0.72:
                decl.append(f"{axis}:span {self.rng.randint(2, 3)}")
            elif r < 0.84:
                start = self.rng.randint(1, 3)
                decl.append(f"{axis}:{start} / {start + self.rng.randint(1, 2)}")
            elif r < 0.92:
                decl.append(f"{axis}:{self.rng.randint(1, 3)} / span {self.rng.randint(1, 3)}")
            else:
                decl.append(f"{axis}:{self.rng.choice([-1, -2, -3])}")

    def track(self):
        r = self.rng.random()
        if r < 0.22:
            return self.px(10, 120)
        if r < 0.3:
            return self.pct(5, 40)
        if r < 0.48:
            return f"{self.rng.choice([1, 1, 2, 0.5, 3])}fr"
        if r < 0.62:
            return "auto"
        if r < 0.7:
            return "min-content"
        if r < 0.77:
            return "max-content"
        if r < 0.85:
            return f"fit-content({self.px(10, 100)})"
        low = self.rng.choice(["auto", "min-content", "max-content", self.px(0, 60)])
        high = self.rng.choice(["auto", "max-content", self.px(40, 150), "1fr", "2fr"])
        return f"minmax({low}, {high})"

    def template(self):
        tracks = [self.track() for _ in range(self.rng.randint(1, 4))]
        if self.chance(0.15):
            return f"repeat({self.rng.randint(2, 3)}, {self.track()})"
        return " ".join(tracks)

    def container_declarations(self, decl, kind):
        if kind == "flex":
            if self.chance(0.5):
                decl.append("flex-direction:" + self.rng.choice(
                    ["row", "column", "row-reverse", "column-reverse"]))
            if self.chance(0.45):
                decl.append(f"flex-wrap:{self.rng.choice(['nowrap', 'wrap', 'wrap-reverse'])}")
            if self.chance(0.45):
                decl.append(f"justify-content:{self.rng.choice(ALIGN_CONTENT)}")
            if self.chance(0.4):
                decl.append(f"align-items:{self.rng.choice(ALIGN_ITEMS)}")
            if self.chance(0.35):
                decl.append(f"align-content:{self.rng.choice(ALIGN_CONTENT)}")
        else:
            decl.append("display:grid")
            if self.chance(0.8):
                decl.append(f"grid-template-columns:{self.template()}")
            if self.chance(0.6):
                decl.append(f"grid-template-rows:{self.template()}")
            if self.chance(0.3):
                decl.append(f"grid-auto-rows:{self.track()}")
            if self.chance(0.2):
                decl.append(f"grid-auto-columns:{self.track()}")
            if self.chance(0.3):
                decl.append("grid-auto-flow:" + self.rng.choice(
                    ["row", "column", "row dense", "column dense"]))
            if self.chance(0.35):
                decl.append(f"justify-items:{self.rng.choice(['start', 'end', 'center', 'stretch'])}")
            if self.chance(0.35):
                decl.append(f"align-items:{self.rng.choice(['start', 'end', 'center', 'stretch', 'baseline'])}")
            if self.chance(0.3):
                decl.append(f"justify-content:{self.rng.choice(ALIGN_CONTENT)}")
            if self.chance(0.3):
                decl.append(f"align-content:{self.rng.choice(ALIGN_CONTENT)}")
        if self.chance(0.4):
            gap = [self.rng.choice([self.px(0, 20), self.pct(1, 10)])
                   for _ in range(self.rng.choice([1, 2]))]
            decl.append(f"gap:{' '.join(gap)}")

    def absolute_declarations(self, decl):
        decl.append("position:absolute")
        for side in ("left", "right", "top", "bottom"):
            if self.chance(0.4):
                decl.append(f"{side}:{self.rng.choice([self.px(-10, 60), self.pct(0, 40)])}")
        if self.chance(0.3):
            decl.append(f"align-self:{self.rng.choice(['start', 'end', 'center', 'stretch', 'flex-start', 'flex-end'])}")
        if self.chance(0.2):
            decl.append(f"justify-self:{self.rng.choice(['start', 'end', 'center', 'stretch'])}")

    def node(self, parent, depth):
        """A node inside a container of kind `parent` ("flex" or "grid")."""
        self.budget -= 1
        decl = []
        absolute = self.family == "absolute" and self.chance(0.3) and depth > 0
        if absolute:
            self.absolute_declarations(decl)
        if self.chance(0.03):
            decl.append("display:none")
        self.box_declarations(decl, parent == "grid")
        if not absolute and depth > 0:
            # The root stands for a window's content: no item of any container.
            self.item_declarations(decl, parent)
        elif parent == "grid":
            self.placement(decl)
        leaf = depth >= 3 or self.budget <= 0 or self.chance(0.45 if depth > 0 else 0.0)
        if leaf:
            result = {"s": ";".join(decl)}
            if self.chance(0.6):
                result["t"] = [self.rng.randint(1, 12), self.rng.choice([10, 15, 20, 24]),
                               self.rng.choice([10, 12, 16, 20])]
            return result
        kind = "grid" if (self.family == "grid" and self.chance(0.7 if depth == 0 else 0.4)) \
            else ("grid" if self.chance(0.08) else "flex")
        self.container_declarations(decl, kind)
        children = []
        for _ in range(self.rng.randint(1, 6)):
            if self.budget <= 0:
                break
            children.append(self.node(kind, depth + 1))
        return {"s": ";".join(decl), "c": children}


def tree(rng, family, number):
    generator = Generator(rng, family)
    generator.budget = rng.randint(1, 40)
    root = generator.node("flex", 0)
    width = rng.choice([200, 320, 400, 600])
    height = rng.choice([150, 300, 500])
    return {"name": f"{family}-{number:04d}", "available": [width, height], "root": root}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=22)
    parser.add_argument("--count", type=int, default=300, help="trees of each family")
    parser.add_argument("--keep", type=int, help="write only the first trees of each family")
    parser.add_argument("--out", required=True)
    arguments = parser.parse_args()
    rng = random.Random(arguments.seed)
    cases = [tree(rng, family, number) for family in ("flex", "absolute", "grid")
             for number in range(arguments.count)]
    if arguments.keep is not None:
        cases = [case for case in cases if int(case["name"].split("-")[1]) < arguments.keep]
    with open(arguments.out, "w") as out:
        out.write("[\n" + ",\n".join(json.dumps(case, separators=(",", ":")) for case in cases) +
                  "\n]\n")
    print(f"wrote {len(cases)} trees")


if __name__ == "__main__":
    main()
