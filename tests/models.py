"""The engine's routines written out in plain Python, step by step, for differential checks.

`simulate` resolves `find_bet_amount` and `Quantara` on a namespace at every use, as the
module does, so one scripted host can drive both."""
import json
import math
import os


def read_data_from_file(file_path):
    if os.stat(file_path).st_size == 0:
        return None
    with open(file_path, "r") as file:
        data = json.load(file)
    return data


def process_data(data):
    user_progression_string = data.get("Tollgrave_progs")
    user_progression = []
    for item in user_progression_string.split(","):
        if not item.strip():
            continue
        user_progression.append(int(item.strip()))
    return user_progression


def top_nine_streets(dictionnary):
    top_9_streets = sorted(dictionnary.items(), key=lambda x: x[1], reverse=True)[:9]
    return [street for street, count in top_9_streets]


def get_flat_numbers_from_streets(street_list):
    flat_numbers = []
    for s in street_list:
        for i in (1, 2, 3):
            flat_numbers.append((s - 1) * 3 + i)
    return flat_numbers


def find_bet_amount(Level, prog, base_unit, mode, balance, initial_balance_1):
    if Level == 1:
        bet_amount = 9 * base_unit
    elif mode == "Agressive":
        bet_amount = 9 * prog * base_unit * 2 ** (Level - 2)
    elif mode == "Conservative":
        Delta = round(initial_balance_1 - balance, 2)
        if Delta > 2 * prog * base_unit * 2 ** (Level - 2):
            bet_amount = 9 * prog * base_unit * 2 ** (Level - 2)
        else:
            if base_unit < 0.1:
                bet_on_street = math.ceil(Delta * 100 / 2) / 100
            else:
                bet_on_street = math.ceil(Delta * 10 / 2) / 10
            bet_amount = 9 * bet_on_street
    return round(bet_amount, 2)  # unbound for an unknown mode, as intended


def simulate(ns, base_unit, initial_balance, goal, max_loss):
    initial_balance = round(initial_balance, 2)
    initial_balance_1 = initial_balance
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    Level = 1
    spun = False
    while (balance >= (initial_balance - max_loss)
           + ns.find_bet_amount(Level, 3, base_unit, "Agressive", balance, initial_balance_1)
           and balance < initial_balance + goal):
        if not spun:
            # a base unit of 0 would play forever; refused before the first spin
            if base_unit <= 0:
                raise ValueError(f"base_unit must be greater than 0, got {base_unit!r}")
            spun = True
        result = ns.Quantara.spin_wheel()
        bet_amount = ns.find_bet_amount(Level, 3, base_unit, "Agressive", balance, initial_balance_1)
        balance = round(balance - bet_amount, 2)
        if 7 <= result <= 33:
            balance = balance + round(
                12 * ns.find_bet_amount(Level, 3, base_unit, "Agressive", balance, initial_balance_1) / 9, 2)
            if balance > initial_balance_1:
                Level = 1
                initial_balance_1 = balance
        else:
            Level = Level + 1
    if balance >= initial_balance + goal:
        return "yes"
    return "no"
