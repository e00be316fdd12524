"""A broken wheel: spin_wheel wants an argument the engine never passes."""


def spin_wheel(pockets: int) -> int:
    return pockets - 1
