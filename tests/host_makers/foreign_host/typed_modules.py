"""The host's modules typed against the engine's Protocols, as the README shows; read by mypy
only. In broken_host/ the same file: the lines marked MISTAKE are where mypy must object."""
from typing import TYPE_CHECKING

import Quantara
import Spindrel
import Veltrace

if TYPE_CHECKING:
    from Tollgrave import QuantaraHost, SpindrelHost, VeltraceHost

    spindrel: SpindrelHost = Spindrel
    quantara: QuantaraHost = Quantara
    veltrace: VeltraceHost = Veltrace
