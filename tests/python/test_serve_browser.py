"""`tabrix serve` in a real headless Chromium driven by Selenium: completion, signature help,
a row inserted above a referenced cell, a cycle refused, save and reload after a restart, and
a scroll to the last of 100,000 rows.

The server runs in a thread of this process. Chromium and its driver are started without the
sanitizer variables of `make asan-test`, which they must not inherit."""
import csv
import os
import shutil

import pytest

pytest.importorskip("uvicorn")
webdriver = pytest.importorskip("selenium.webdriver")

from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support import expected_conditions as EC  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

import tabrix_serve  # noqa: E402

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
CHROMEDRIVER = shutil.which("chromedriver")
SANITIZER_VARIABLES = ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
WAIT = 5  # seconds any one thing on the page may take to appear


@pytest.fixture(scope="module")
def browser():
    if not CHROMIUM or not CHROMEDRIVER:
        pytest.skip("chromium and chromium-driver are not installed")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--window-size=1200,800", "--no-first-run", "--disable-extensions"):
        options.add_argument(arg)
    env = {k: v for k, v in os.environ.items() if k not in SANITIZER_VARIABLES}
    driver = webdriver.Chrome(options=options, service=Service(CHROMEDRIVER, env=env))
    driver.set_page_load_timeout(20)
    yield driver
    driver.quit()


class Page:
    """One served document open in the browser."""

    def __init__(self, driver, path):
        self.driver = driver
        self.path = path
        self.server = None
        self.open()

    def open(self):
        self.server = tabrix_serve.Server(tabrix_serve.Document(str(self.path))).start()
        self.driver.get(self.server.url)
        self.wait(EC.presence_of_element_located((By.CSS_SELECTOR, '[data-row="1"]')))

    def close(self):
        self.server.stop()

    def wait(self, condition, timeout=WAIT):
        # An element read while the page redraws it may be gone or stale: poll again.
        return WebDriverWait(self.driver, timeout, poll_frequency=0.02,
                             ignored_exceptions=(NoSuchElementException,
                                                 StaleElementReferenceException)).until(condition)

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def cell_text(self, cell):
        found = self.driver.find_elements(By.CSS_SELECTOR, f'[data-cell="{cell}"]')
        return found[0].text if found else ""

    def wait_cell(self, cell, text):
        self.wait(lambda d: self.cell_text(cell) == text)

    def select(self, cell):
        """Clicks a cell in view (cells are 100 x 24 pixels, from the grid's scrolled corner)."""
        col, row = cell.rstrip("0123456789"), int(cell.lstrip("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        grid = self.find("#grid")
        left, top = self.driver.execute_script("return [arguments[0].scrollLeft, arguments[0].scrollTop]", grid)
        x = (ord(col) - ord("A")) * 100 + 50 - left
        y = (row - 1) * 24 + 12 - top
        webdriver.ActionChains(self.driver).move_to_element_with_offset(
            grid, x - grid.rect["width"] // 2, y - grid.rect["height"] // 2).click().perform()
        self.wait(lambda d: self.find("#cell-name").text == cell)

    def type(self, *keys):
        webdriver.ActionChains(self.driver).send_keys(*keys).perform()

    def ctrl(self, key):
        webdriver.ActionChains(self.driver).key_down(Keys.CONTROL).send_keys(key).key_up(Keys.CONTROL).perform()

    def formula(self):
        return self.find("#formula").get_attribute("value")


@pytest.fixture
def page(browser, tmp_path):
    path = tmp_path / "sheet.csv"
    path.write_text("1\n2\n3\n")
    p = Page(browser, path)
    yield p
    p.close()


def test_completion_then_commit_shows_the_value(page):
    page.select("A4")
    page.type("=SU")
    item = page.wait(EC.visibility_of_element_located((By.CSS_SELECTOR, '#completion li[data-label="SUM"]')))
    assert item.text.startswith("SUM")
    # The typed word is highlighted as it is classified; then Tab takes SUM.
    page.type(Keys.ARROW_DOWN * [li.get_attribute("data-label") for li in
                                 page.driver.find_elements(By.CSS_SELECTOR, "#completion li")].index("SUM"))
    page.type(Keys.TAB)
    page.wait(lambda d: page.formula().startswith("=SUM("))
    page.type("A1:A3)")
    # The range is outlined in the grid while it is typed.
    page.wait(EC.presence_of_element_located((By.CSS_SELECTOR, "#overlays .box.ref")))
    # Token classes arrive by their own request: wait for them rather than race it.
    page.wait(lambda d: [e.text for e in d.find_elements(By.CSS_SELECTOR, "#highlight .t-function")]
              == ["SUM"])
    page.type(Keys.ENTER)
    page.wait_cell("A4", "6")
    page.wait(lambda d: page.find("#cell-name").text == "A5")  # Enter moves down
    page.select("A4")
    assert page.formula() == "=SUM(A1:A3)"


def test_signature_help_marks_the_active_parameter(page):
    page.select("B1")
    page.type("=ROUND(A1, ")
    page.wait(EC.visibility_of_element_located((By.CSS_SELECTOR, "#signature .active")))
    # The signature follows each key by its own request: wait for the one after the comma.
    page.wait(lambda d: page.find("#signature .active").text == "[decimals]")  # optional
    page.wait(lambda d: page.find("#signature .fn").text == "ROUND")
    page.type(Keys.HOME)
    page.wait(EC.invisibility_of_element_located((By.CSS_SELECTOR, "#signature")))
    page.type(Keys.ESCAPE)


def test_a_cycle_is_shown_and_the_cell_keeps_its_value(page):
    page.select("A1")
    page.type("=A1", Keys.ENTER)
    page.wait(lambda d: page.find("#message").text.startswith("#CIRCULAR!"))
    assert page.cell_text("A1") == "1"
    page.type(Keys.ESCAPE)
    page.wait(lambda d: page.formula() == "1")


def test_inserting_a_row_and_pasting_move_the_formula_and_its_value(page):
    page.select("B3")
    page.type("=A2*10", Keys.ENTER)
    page.wait_cell("B3", "20")
    page.select("A2")
    webdriver.ActionChains(page.driver).context_click().perform()
    page.wait(EC.element_to_be_clickable((By.CSS_SELECTOR, '#menu li[data-command="insertRowAbove"]'))).click()
    page.wait_cell("B4", "20")
    assert page.cell_text("B3") == "" and page.cell_text("A3") == "2"
    page.select("B4")
    assert page.formula() == "=A3*10"
    # Undo puts it back.
    page.ctrl("z")
    page.wait_cell("B3", "20")
    # Copied one row down, the reference follows.
    page.select("B3")
    page.ctrl("c")
    page.select("B4")
    page.ctrl("v")
    page.wait_cell("B4", "30")
    assert page.formula() == "=A3*10"


def test_saved_sheet_comes_back_after_a_restart(page):
    page.select("B1")
    page.type("=A3*2", Keys.ENTER)
    page.wait_cell("B1", "6")
    page.ctrl("s")
    page.wait(lambda d: page.find("#status").text == "saved sheet.csv")
    with open(page.path, newline="") as f:
        assert list(csv.reader(f)) == [["1", "=A3*2"], ["2", ""], ["3", ""]]
    page.close()
    page.open()
    page.wait_cell("B1", "6")
    page.select("B1")
    assert page.formula() == "=A3*2"


def test_scrolling_to_row_100000_takes_under_a_second(page):
    page.server.doc.set_cells([("A100000", "last"), ("B100000", "=ROWS(A1:A100000)")])
    page.driver.execute_script("const g = document.getElementById('grid'); g.scrollTop = g.scrollHeight;")
    page.wait(lambda d: page.cell_text("B100000") == "100000", timeout=1)
    assert page.find('[data-row="100000"]').is_displayed()
