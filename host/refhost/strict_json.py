"""Strict JSON of the host's documents: no NaN or Infinity, which most readers refuse. A value
with no finite bound is null, and the object holding it says why in its "reason"."""
import json
import math


def finite(doc):
    """`doc` with every NaN or infinite float made null, and a reason beside it; `doc` itself
    when it has none (found by the C encoder, which is quick)."""
    try:
        json.dumps(doc, allow_nan=False, default=str)
    except ValueError:
        return _finite(doc)
    return doc


def _finite(doc):
    if isinstance(doc, dict):
        out, why = {}, []
        for key, value in doc.items():
            if isinstance(value, float) and not math.isfinite(value):
                out[key] = None
                why.append(f"{key} is unbounded ({value})" if not math.isnan(value)
                           else f"{key} has no value")
            else:
                out[key] = _finite(value)
        if why:
            reason = out.get("reason")
            out["reason"] = "; ".join(([reason] if isinstance(reason, str) else []) + why)
        return out
    if isinstance(doc, (list, tuple)):
        return [None if isinstance(v, float) and not math.isfinite(v) else _finite(v)
                for v in doc]
    return doc
