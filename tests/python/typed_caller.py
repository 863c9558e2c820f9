"""A caller of the module as a typed program writes it: mypy --strict must
accept it against the module's own type hints (the test runs mypy on it)."""
import io
import pathlib
from typing import List, Optional, Union

import kelvane


def describe(base: kelvane.Base, paths: List[pathlib.Path]) -> List[str]:
    out: List[str] = []
    for named in base.identify_many(paths, threads=4):
        if isinstance(named, kelvane.Error):
            out.append(f"{named.filename}: {named.strerror} ({named.errno}, status {named.status})")
        else:
            out.append(f"{named.code} {named.mime} {','.join(named.extensions)} {named.kind.name}")
    return out


def first_line(base: kelvane.Base, data: Union[bytes, bytearray]) -> Optional[int]:
    result: kelvane.Result = base.identify(data)
    if result.matched:
        return result.line
    return None


def main() -> None:
    with kelvane.Base.from_bytes(b"137080078071 PNG (.png; image/png)\n") as base:
        print(describe(base, [pathlib.Path("picture")]))
        print(first_line(base, b"\x89PNG"), base.identify(io.BytesIO(b"MZ")).slot)
        entry: kelvane.Entry = base.entry(1)
        findings: List[kelvane.Finding] = base.check()
        print(entry.description, len(findings), len(base))
    try:
        print(kelvane.from_file("missing", mime=True), kelvane.from_buffer(b"%PDF"), kelvane.version())
    except FileNotFoundError as missing:
        print(missing.strerror)
    except kelvane.Error as error:
        print(error.status)


if __name__ == "__main__":
    main()
