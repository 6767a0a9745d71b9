"""Where things are in Zarvento's window (client coordinates), and what the
pendulum arm looks like in a screenshot."""

START = (39, 294)
STOP = (38, 317)
BEEP_SWITCH = (32, 232)  # the " [Bip] " label
TEMPO_UP = (107, 229)
TEMPO_DOWN = (107, 237)

# The arm is a 5-pixel light gold line from the pivot (65, 180) to (120, 40)
# on odd beats (the first) and to (20, 40) on even ones. These points lie
# on one line each, away from the other and from the pivot.
ARM_COLOUR = (242, 207, 126)
ARM_RIGHT = [(92, 110), (106, 75), (79, 145)]
ARM_LEFT = [(42, 110), (31, 75), (54, 145)]


def arm_side(image):
    """'right', 'left', or None when no arm is drawn; 'both' would be a
    fault in the drawing."""
    right = all(image.any_near(x, y, ARM_COLOUR) for x, y in ARM_RIGHT)
    left = all(image.any_near(x, y, ARM_COLOUR) for x, y in ARM_LEFT)
    if right and left:
        return "both"
    return "right" if right else "left" if left else None


def collapse(values):
    """The values with runs of equal neighbours merged: the changes seen."""
    changes = []
    for v in values:
        if not changes or changes[-1] != v:
            changes.append(v)
    return changes
