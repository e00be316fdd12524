"""Strict JSON of the host's documents: no NaN or Infinity, which most readers refuse. A value
with no finite bound is null, and the object holding it says why in its "reason"."""
import math


def finite(doc):
    """`doc` with every NaN or infinite float made null, and a reason beside it."""
    if isinstance(doc, dict):
        out, why = {}, []
        for key, value in doc.items():
            if isinstance(value, float) and not math.isfinite(value):
                out[key] = None
                why.append(f"{key} is unbounded ({value})" if not math.isnan(value)
                           else f"{key} has no value")
            else:
                out[key] = finite(value)
        if why:
            reason = out.get("reason")
            out["reason"] = "; ".join(([reason] if isinstance(reason, str) else []) + why)
        return out
    if isinstance(doc, (list, tuple)):
        return [None if isinstance(v, float) and not math.isfinite(v) else finite(v)
                for v in doc]
    return doc
