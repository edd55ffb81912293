"""Makes docs/serve.png: `tabrix serve` on examples/budget.csv in headless Chromium, with a
formula being typed in the formula bar (completion open, references outlined).

    .venv/bin/python docs/serve_screenshot.py
"""
import os
import pathlib
import shutil
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

import tabrix_serve

ROOT = pathlib.Path(__file__).resolve().parents[1]


def main() -> int:
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1000,560",
                "--hide-scrollbars", "--force-device-scale-factor=1"):
        options.add_argument(arg)
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    driver = webdriver.Chrome(options=options, service=Service(shutil.which("chromedriver"), env=env))
    doc = tabrix_serve.Document(str(ROOT / "examples" / "budget.csv"), names=["TAX_RATE=0.25"])
    server = tabrix_serve.Server(doc).start()
    try:
        driver.get(server.url)
        wait = WebDriverWait(driver, 5)
        wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, '[data-cell="C9"]')))
        # Select E10 with the keyboard and type a formula up to a half-written function name.
        driver.find_element(By.ID, "grid").click()
        keys = webdriver.ActionChains(driver).key_down(Keys.CONTROL).send_keys(Keys.HOME).key_up(Keys.CONTROL)
        keys.send_keys(Keys.ARROW_DOWN * 9 + Keys.ARROW_RIGHT * 4).perform()
        webdriver.ActionChains(driver).send_keys("=ROUND(C9/C10*100, AV").perform()
        wait.until(EC.visibility_of_element_located((By.CSS_SELECTOR, "#completion li")))
        wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, "#overlays .box.ref")))
        wait.until(EC.visibility_of_element_located((By.CSS_SELECTOR, "#signature .active")))
        out = ROOT / "docs" / "serve.png"
        driver.save_screenshot(str(out))
        print(f"wrote {out} ({out.stat().st_size} bytes)")
    finally:
        server.stop()
        driver.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
