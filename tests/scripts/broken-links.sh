#!/usr/bin/env bash
# tests/support/broken-links.py, which the package tests run on the packages' README, on a
# fixture: it reports exactly the links that do not resolve inside the folder, and nothing in code.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${here}/../support/checks.sh"
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

root="${work}/package"
mkdir -p "${root}/docs"
touch "${root}/LICENSE" "${root}/docs/editor.png" "${work}/outside.md"
cat >"${root}/docs/guide.md" <<'MD'
# The `tromvale-render` command's options

## Options
## Options
MD
cat >"${root}/README.md" <<'MD'
# Tromvale

## What you hear, in 2 parts!

Resolve: [licence](LICENSE), [docs](docs), ![editor](docs/editor.png "The editor"),
[here](#what-you-hear-in-2-parts), [there](docs/guide.md#the-tromvale-render-commands-options),
[the second](docs/guide.md#options-1) and [ref]: LICENSE

[ref]: docs/guide.md#options

Broken: [gone](docs/missing.md), [no heading](#nowhere), ![no picture](docs/demo.png)
[no heading there](docs/guide.md#usage), [a third](docs/guide.md#options-2), [out](../outside.md),
<https://example.invalid/tromvale>, [anchor of a picture](docs/editor.png#top)

[broken ref]: docs/nothing.md

Not links: `[code](missing.md)`

```sh
echo "[fenced](missing.md)"
```
MD

output=$("${here}/../support/broken-links.py" "${root}" "${root}/README.md" | sed "s|${work}/||g")
check "the checker fails on broken links" 1 "${PIPESTATUS[0]}"
check "it names each broken link, with its line and why, and only those" \
    "package/README.md:11: docs/missing.md: no such file
package/README.md:11: #nowhere: no such heading
package/README.md:11: docs/demo.png: no such file
package/README.md:12: docs/guide.md#usage: no such heading
package/README.md:12: docs/guide.md#options-2: no such heading
package/README.md:12: ../outside.md: leads outside package
package/README.md:13: https://example.invalid/tromvale: leads outside package
package/README.md:13: docs/editor.png#top: no such heading
package/README.md:15: docs/nothing.md: no such file" "${output}"

"${here}/../support/broken-links.py" "${root}" "${root}/docs/guide.md" >/dev/null
check "a file whose links all resolve passes" 0 "$?"

checks_summary "link checker"
