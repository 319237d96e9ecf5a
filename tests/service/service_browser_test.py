"""capscout-fleet serve in a real browser: headless Chromium driven through WebDriver (Debian's
chromium-driver and python3-selenium). A customer chooses a real report in the file field and
reads the verdict, its miss in plain words and the receipt; a file that is no report is refused
and nothing is stored; a pasted report is answered too; the team's page takes requirement words
from its form. Each page is kept as a screenshot at 1280 and at 400 px wide, fits at 400 px, and
the browser reports no violation of the content security policy.

    service_browser_test.py   (CAPSCOUT_FLEET, CAPSCOUT_CORPUS, CAPSCOUT_ARTIFACTS in the environment)"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as ChromeService
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_harness as h  # noqa: E402

TEAM = "browser-team-token"
ARTIFACTS = os.environ.get("CAPSCOUT_ARTIFACTS", tempfile.gettempdir())
WAIT_SECONDS = 30


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--window-size=1280,900",
                     "--user-data-dir=" + profile]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root without it
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=ChromeService(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    driver.set_page_load_timeout(WAIT_SECONDS)
    return driver


class Browser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="capscout-browser-")
        os.makedirs(ARTIFACTS, exist_ok=True)
        cls.store = os.path.join(cls.work, "fleet.db")
        with open(os.path.join(cls.work, "requirements.txt"), "w") as f:
            f.write("vs>=2.0 ps>=2.0\n")
        with open(os.path.join(cls.work, "team"), "w") as f:
            f.write(TEAM)
        cls.server = h.Server(cls.store, "--requirements", os.path.join(cls.work, "requirements.txt"),
                              "--team-token-file", os.path.join(cls.work, "team"), cwd=cls.work)
        cls.url = "http://127.0.0.1:%d" % cls.server.port
        cls.driver = browser(os.path.join(cls.work, "profile"))

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.stop()
        subprocess.run(["rm", "-rf", cls.work])

    def file(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def shots(self, name):
        """Screenshots at 1280 and 400 px; at 400 the page needs no sideways scrolling."""
        d = self.driver
        for width in (1280, 400):
            d.set_window_size(width, 900)
            d.save_screenshot(os.path.join(ARTIFACTS, "%s-%d.png" % (name, width)))
        overflow = d.execute_script("return document.documentElement.scrollWidth - window.innerWidth")
        self.assertLessEqual(overflow, 0, name + " is wider than 400 px")
        d.set_window_size(1280, 900)

    def wait_for(self, css):
        return WebDriverWait(self.driver, WAIT_SECONDS).until(EC.presence_of_element_located((By.CSS_SELECTOR, css)))

    def no_policy_violations(self):
        messages = [entry["message"] for entry in self.driver.get_log("browser")]
        self.assertEqual([m for m in messages if "Content Security Policy" in m or "Refused to" in m], [])

    def send(self, report_path=None, text=None, ticket=""):
        d = self.driver
        d.get(self.url + "/")
        self.wait_for("form.upload")
        if report_path:
            d.find_element(By.ID, "report").send_keys(report_path)
        if text:
            d.execute_script("arguments[0].value = arguments[1]", d.find_element(By.ID, "text"), text)
        if ticket:
            d.find_element(By.ID, "ticket").send_keys(ticket)
        d.find_element(By.ID, "send").click()
        return self.wait_for("#verdict")

    def test_1_a_report_chosen_in_the_file_field_gets_the_verdict_and_a_receipt(self):
        self.driver.get(self.url + "/")
        self.wait_for("form.upload")
        self.shots("customer-page")
        with open(os.path.join(h.CORPUS, "wine-vertex-shader-1"), "rb") as f:
            old = f.read()
        verdict = self.send(self.file("DeviceDump.txt", old), ticket="T-4711")
        self.assertEqual(verdict.text, "Your PC does not meet the requirements.")
        misses = [li.text for li in self.driver.find_elements(By.CSS_SELECTOR, "#misses li")]
        self.assertEqual(misses, ["the graphics card 'NVIDIA GeForce3' has vertex shader 1.1; the game needs 2.0"])
        self.assertTrue(self.driver.find_element(By.ID, "receipt").text.isdigit())
        self.shots("answer-page")
        self.no_policy_violations()
        self.assertEqual([m["machine"] for m in h.fleet_json("list", self.store)["machines"]], ["T-4711 (VM)"])

    def test_2_a_file_that_is_no_report_is_refused_and_nothing_is_stored(self):
        before = h.stored_reports(self.store) if os.path.exists(self.store) else 0
        verdict = self.send(self.file("holiday.png", b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4))
        self.assertEqual(verdict.text, "Nothing was stored.")
        reasons = self.driver.find_element(By.ID, "reasons").text
        self.assertIn("PNG", reasons)
        self.shots("refused-page")
        self.no_policy_violations()
        self.assertEqual(h.stored_reports(self.store), before)

    def test_3_a_pasted_report_is_answered(self):
        text = h.report_named("PASTED").decode("latin-1")
        verdict = self.send(text=text)
        self.assertEqual(verdict.text, "Your PC meets the requirements.")

    def test_4_the_team_page_takes_requirements_from_its_form(self):
        d = self.driver
        d.execute_cdp_cmd("Network.enable", {})
        d.execute_cdp_cmd("Network.setExtraHTTPHeaders", {"headers": {"Authorization": "Bearer " + TEAM}})
        try:
            d.get(self.url + "/fleet")
            field = self.wait_for("#requirement-words")
            self.assertEqual(field.get_attribute("value"), "vs>=2.0 ps>=2.0")
            field.clear()
            field.send_keys("ps>=2.0")
            d.find_element(By.ID, "apply").click()
            verdict = self.wait_for("#requirements .verdict")
            self.assertIn("ps>=2.0", d.current_url.replace("%3E%3D", ">="))
            machines = len(h.fleet_json("list", self.store)["machines"])
            self.assertTrue(verdict.text.startswith("%d of %d machines meet them" % (machines, machines)),
                            verdict.text)
            self.shots("team-page")
            d.find_element(By.LINK_TEXT, "Machines").click()
            self.wait_for("#machines")
            self.assertEqual(len(d.find_elements(By.CSS_SELECTOR, "#machines tbody tr")), machines)
            self.no_policy_violations()
        finally:
            d.execute_cdp_cmd("Network.setExtraHTTPHeaders", {"headers": {}})


if __name__ == "__main__":
    unittest.main(verbosity=2)
