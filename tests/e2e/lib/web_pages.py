"""Drives the developer web pages of a running game in headless Chromium, as a developer
would: follows the index to the eval page, types code into it, presses the control panel's buttons, edits
app/main.rb in the code editor and saves it, follows the backup pages to the copy the
reload kept, asks the autocompletion page, reads the log page. One browser session for
every check. Usage: web_pages.py <base url> <game output file> <screenshot folder> <app/main.rb of the game>
Prints one FAIL line per failed check and exits 1 when any failed."""

import json
import sys
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

base, game_out, shots = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []


def fail(message):
    print("FAIL: " + message, flush=True)
    failures.append(message)


def evaluate(code):
    request = urllib.request.Request(base + "/vesk/eval/", data=json.dumps({"code": code}).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as answer:
        return answer.read().decode()


def poll(condition, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            if condition():
                return True
        except Exception:
            pass
        time.sleep(0.2)
    return False


def log_has(text):
    with open(game_out, errors="replace") as f:
        return text in f.read()


def screenshot(driver, name):
    path = f"{shots}/{name}.png"
    driver.save_screenshot(path)
    with open(path, "rb") as f:
        if f.read(8) != b"\x89PNG\r\n\x1a\n":
            fail(f"the screenshot {name} is not a PNG")


options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                 "--window-size=1200,900", "--no-first-run", "--disable-extensions"):
    options.add_argument(argument)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
wait = WebDriverWait(driver, 60)
try:
    # The index leads to every page; its Console link opens the eval page.
    driver.get(base + "/")
    for name in ("Home", "Docs", "Source Code Backup", "Control Panel", "Console", "Logs", "Code"):
        if not driver.find_elements(By.LINK_TEXT, name):
            fail(f"the index has no link {name!r}")
    screenshot(driver, "index")
    driver.find_element(By.LINK_TEXT, "Console").click()

    # Remote evaluation: the answer is shown as text, never as markup.
    wait.until(lambda d: d.find_elements(By.ID, "code"))
    if driver.title != "Eval":
        fail(f"eval page title {driver.title!r}")
    code = driver.find_element(By.ID, "code")
    if "# write your code here" not in code.get_attribute("value"):
        fail("the eval page's text area lacks its first line")
    code.clear()
    code.send_keys('"<i>" + (6 * 7).to_s')
    driver.find_element(By.ID, "submit").click()
    result = driver.find_element(By.ID, "eval-result")
    wait.until(lambda d: result.text != "")
    if result.text != "<i>42":
        fail(f"eval answer {result.text!r}")
    if "&lt;i&gt;42" not in result.get_attribute("innerHTML") or result.find_elements(By.TAG_NAME, "i"):
        fail("the eval answer was not escaped: " + result.get_attribute("innerHTML"))
    screenshot(driver, "eval")

    # Control panel: each button acts on the running game.
    driver.get(base + "/vesk/control_panel/")
    if driver.title != "console":
        fail(f"control panel title {driver.title!r}")
    notice = driver.find_element(By.ID, "success-notification")

    def press(button_id):
        driver.find_element(By.ID, button_id).click()
        wait.until(lambda d: notice.text == "successful")

    press("show-console")
    if evaluate("$orvik.console.visible?") != "true":
        fail("Show Console did not show the console")
    evaluate("$orvik.console.hide")
    # The notice goes away after 3 seconds.
    if not poll(lambda: notice.text == "", 20):
        fail("the success notice stayed")
    press("pause-game")
    if not poll(lambda: log_has("Game paused from the control panel.")) or evaluate("$orvik.paused? ? 1 : 0") != "1":
        fail("Pause did not pause the game")
    screenshot(driver, "control_panel")
    press("pause-game")
    if evaluate("$orvik.paused? ? 1 : 0") != "0":
        fail("the second press did not resume the game")
    before = int(evaluate("$args.state.counter"))
    press("reset-game")
    after = int(evaluate("$args.state.counter"))
    if after >= before:
        fail(f"Reset Game did not reset the state ({before} then {after})")

    # Code editor: open app/main.rb from the code page, change it, save it; the game reloads it.
    driver.get(base + "/vesk/code/")
    driver.find_element(By.LINK_TEXT, "app/main.rb").click()
    wait.until(lambda d: d.find_elements(By.ID, "code"))
    if driver.find_element(By.ID, "file-name").text != "app/main.rb:":
        fail("the editor does not name its file")
    editor = driver.find_element(By.ID, "code")
    text = editor.get_attribute("value")
    with open(sys.argv[4]) as f:
        on_disk = f.read()
    if text != on_disk:
        fail("the editor does not hold the file as it is on disk")
    if driver.find_elements(By.TAG_NAME, "b"):
        fail("markup from the file reached the editor page")
    editor.clear()
    editor.send_keys(text.replace('"one"', '"two"'))
    driver.find_element(By.ID, "update").click()
    update_notice = driver.find_element(By.ID, "update-notification")
    wait.until(lambda d: update_notice.text != "")
    if update_notice.text != "update successful":
        fail(f"update notice {update_notice.text!r}")
    saved_at = time.time()
    if not poll(lambda: evaluate("$args.state.version") == "two"):
        fail("the game did not reload the saved file")
    print(f"the game answered with the saved code {time.time() - saved_at:.1f} s after the save", flush=True)
    if not log_has("app/main.rb= reloaded"):
        fail("no reload line in the log")
    screenshot(driver, "editor")

    # Backups: the reload kept a copy of the edited file; the changes page links to it and
    # the link serves that copy.
    if not poll(lambda: "app/main.rb" in urllib.request.urlopen(base + "/src_backup_changes.html", timeout=30).read().decode()):
        fail("the changes page never listed app/main.rb")
    driver.get(base + "/src_backup_changes.html")
    links = driver.find_elements(By.LINK_TEXT, "app/main.rb")
    if not links:
        fail("the changes page has no link named app/main.rb")
    else:
        screenshot(driver, "backups")
        links[0].click()
        copy = driver.find_element(By.TAG_NAME, "body").text
        if 'version_text' not in copy or '"two"' not in copy:
            fail(f"the backup link does not serve the saved copy: {copy[:200]!r}")
    driver.get(base + "/src_backup_index.html")
    if "Velmora Source Code Backup" not in driver.find_element(By.TAG_NAME, "body").text:
        fail("the backup index page lacks its heading")

    # Autocompletion: the page's own example (a tick method ending in `args.state.`) is
    # answered with the running game's state keys.
    driver.get(base + "/vesk/autocomplete/")
    driver.find_element(By.ID, "get-suggestions").click()
    suggestions = driver.find_element(By.ID, "autocomplete-results")
    wait.until(lambda d: suggestions.text != "")
    if "counter" not in suggestions.text.split("\n") or "version" not in suggestions.text.split("\n"):
        fail(f"autocompletion answered {suggestions.text!r}")
    screenshot(driver, "autocomplete")

    # The log page shows the game's log, reload included.
    driver.get(base + "/vesk/log/")
    body = driver.find_element(By.TAG_NAME, "body").text
    if "app/main.rb= reloaded" not in body:
        fail("the log page lacks the reload line")
    screenshot(driver, "log")
finally:
    driver.quit()

sys.exit(1 if failures else 0)
