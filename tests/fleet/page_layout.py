#!/usr/bin/python3
"""The fleet page laid out by headless Chromium (WebDriver: Debian's chromium-driver and
python3-selenium) at each width asked for: prints one JSON document with, per width, the
window's width, the viewport's (without a scroll bar) and the document's (scrollWidth), the names and dates that take more than one line,
and the chart's points; keeps a screenshot of each width.

    page_layout.py PAGE ARTIFACT_DIR WIDTH...
"""
import json
import os
import shutil
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as ChromeService

MEASURE = """
const broken = [];
for (const element of document.querySelectorAll('.name, td.date')) {
  // The line boxes of its text: more than one is a name or date broken across lines.
  const range = document.createRange();
  range.selectNodeContents(element);
  const lines = new Set(Array.from(range.getClientRects(), r => Math.round(r.top)));
  if (lines.size > 1) broken.push(element.textContent);
}
return {
  window: window.innerWidth,
  viewport: document.documentElement.clientWidth,
  document: document.documentElement.scrollWidth,
  broken: broken,
  points: document.querySelectorAll('svg#over-time-chart circle.point').length,
  pointTitles: Array.from(document.querySelectorAll('svg#over-time-chart circle.point title'), t => t.textContent),
  contents: Array.from(document.querySelectorAll('nav#contents a'), a => a.getAttribute('href')),
  sections: Array.from(document.querySelectorAll('section[id]'), s => '#' + s.id),
};
"""


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root without it
    return webdriver.Chrome(service=ChromeService(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                            options=options)


def main():
    page, artifacts, widths = sys.argv[1], sys.argv[2], [int(w) for w in sys.argv[3:]]
    os.makedirs(artifacts, exist_ok=True)
    profile = tempfile.mkdtemp(prefix="fleet-page-layout-")
    driver = browser(profile)
    try:
        measured = {}
        for width in widths:
            # The viewport exactly this wide, as a phone's or a narrow window's.
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": False})
            driver.get("file://" + os.path.abspath(page))
            measured[str(width)] = driver.execute_script(MEASURE)
            driver.save_screenshot(os.path.join(artifacts, f"fleet-page-{width}.png"))
        print(json.dumps(measured))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
