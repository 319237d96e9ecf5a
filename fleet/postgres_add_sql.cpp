#include "fleet/postgres_add_sql.h"

#include "fleet/fleet_schema.h"

namespace fleet {

// Rows are looked for before they are inserted, so that a row already there takes no id from its
// sequence; the insert that follows a miss still says ON CONFLICT, for an adder of an earlier
// version that holds no group lock. A machine's date is compared byte by byte (COLLATE "C"), as
// the file store compares it. Each statement is planned once for the session, not for each call
// (a plan made for the values of each call cost more than the statement itself), by its index:
// the store's group transaction sets both once, where a SET clause of the function's own would
// save and restore them at every call.
std::string AddFunctionSql() {
  return R"sql(CREATE FUNCTION pg_temp.fleet_add(
    p_machine bytea, p_date text, p_computer bytea, p_source bytea, p_codepage text, p_note bytea,
    p_profile bigint, p_adapter_ordinals bigint[], p_descriptions bytea[], p_drivers bytea[],
    p_devices bytea[], p_adapter_ids bigint[], p_set_ordinals bigint[], p_hashes bigint[],
    p_lines bytea[], p_set_ids bigint[],
    OUT o_added boolean, OUT o_report bigint, OUT o_changed_from bigint, OUT o_profile bigint,
    OUT o_old_profile bigint, OUT o_new_machines bigint, OUT o_old_machines bigint,
    OUT o_adapter_ids bigint[], OUT o_set_ids bigint[], OUT o_state text, OUT o_message text,
    OUT o_changed_date text, OUT o_changed_ordinals bigint[], OUT o_changed_descriptions bytea[],
    OUT o_changed_drivers bytea[], OUT o_changed_devices bytea[])
LANGUAGE plpgsql AS $add$
DECLARE
  v_machine bigint;
  v_current bigint;
  v_key text := '';
  v_id bigint;
  v_hash bigint;
  v_date text;
  v_old bigint;
  v_new_machine boolean := false;
BEGIN
  o_state := '';
  o_message := '';
  o_adapter_ids := p_adapter_ids;
  o_set_ids := p_set_ids;
  o_changed_from := 0;
  o_old_profile := 0;
  o_new_machines := 0;
  o_old_machines := 0;
  -- The report's own savepoint: whatever fails rolls back what this call did, alone, and is told
  -- in the answer, so that the group's transaction goes on.
  BEGIN
  -- The sets this adder does not know may be new: their hashes' locks first, in one order for
  -- every adder, so that no two adders store one set twice.
  IF 0 = ANY (p_set_ids) THEN
    FOR v_hash IN SELECT DISTINCT p_hashes[k] FROM generate_subscripts(p_hashes, 1) AS k
                  WHERE p_set_ids[k] = 0 ORDER BY 1 LOOP
      PERFORM pg_advisory_xact_lock(v_hash);
    END LOOP;
  END IF;

  -- The machine's row stays locked to the end of the transaction (a new one is the
  -- transaction's own): two adds for one machine take turns with its current report.
  SELECT id, current_report INTO v_machine, v_current FROM machines WHERE name = p_machine FOR UPDATE;
  IF v_machine IS NULL THEN
    INSERT INTO machines (name) VALUES (p_machine) ON CONFLICT DO NOTHING RETURNING id INTO v_machine;
    v_new_machine := v_machine IS NOT NULL;
  END IF;
  IF v_machine IS NULL THEN
    SELECT id, current_report INTO v_machine, v_current FROM machines WHERE name = p_machine FOR UPDATE;
    IF v_machine IS NULL THEN RAISE EXCEPTION 'the machine row went missing'; END IF;
  END IF;

  o_profile := p_profile;
  IF o_profile = 0 THEN
    FOR i IN 1 .. coalesce(array_length(p_adapter_ordinals, 1), 0) LOOP
      IF o_adapter_ids[i] = 0 THEN
        SELECT id INTO v_id FROM adapters
          WHERE description = p_descriptions[i] AND driver = p_drivers[i] AND device_name = p_devices[i];
        IF v_id IS NULL THEN
          INSERT INTO adapters (description, driver, device_name)
            VALUES (p_descriptions[i], p_drivers[i], p_devices[i]) ON CONFLICT DO NOTHING RETURNING id INTO v_id;
        END IF;
        IF v_id IS NULL THEN
          SELECT id INTO v_id FROM adapters
            WHERE description = p_descriptions[i] AND driver = p_drivers[i] AND device_name = p_devices[i];
        END IF;
        IF v_id IS NULL THEN RAISE EXCEPTION 'the adapter row went missing'; END IF;
        o_adapter_ids[i] := v_id;
      END IF;
      v_key := v_key || 'a' || p_adapter_ordinals[i] || ':' || o_adapter_ids[i] || ' ';
    END LOOP;
    -- Sets are found through their hash and the lines decide, so two sets that share a hash
    -- stay two.
    FOR i IN 1 .. coalesce(array_length(p_set_ordinals, 1), 0) LOOP
      IF o_set_ids[i] = 0 THEN
        SELECT id INTO v_id FROM candidate_sets WHERE hash = p_hashes[i] AND lines = p_lines[i]
          ORDER BY id LIMIT 1;
        IF v_id IS NULL THEN
          INSERT INTO candidate_sets (hash, lines) VALUES (p_hashes[i], p_lines[i]) RETURNING id INTO v_id;
        END IF;
        o_set_ids[i] := v_id;
      END IF;
      v_key := v_key || 's' || p_set_ordinals[i] || ':' || o_set_ids[i] || ' ';
    END LOOP;

    SELECT id INTO o_profile FROM profiles WHERE key = v_key;
    IF o_profile IS NULL THEN
      INSERT INTO profiles (key) VALUES (v_key) ON CONFLICT DO NOTHING RETURNING id INTO o_profile;
      IF o_profile IS NULL THEN
        SELECT id INTO o_profile FROM profiles WHERE key = v_key;
        IF o_profile IS NULL THEN RAISE EXCEPTION 'the profile row went missing'; END IF;
      ELSE
        INSERT INTO profile_adapters (profile_id, position, ordinal, adapter_id)
          SELECT o_profile, k - 1, p_adapter_ordinals[k], o_adapter_ids[k]
          FROM generate_subscripts(p_adapter_ordinals, 1) AS k;
        INSERT INTO profile_sets (profile_id, ordinal, set_id)
          SELECT o_profile, p_set_ordinals[k], o_set_ids[k] FROM generate_subscripts(p_set_ordinals, 1) AS k;
      END IF;
    END IF;
  END IF;

  -- The machine's row is held, so no other adder stores the same report meanwhile; a machine
  -- this call made has no reports to look through.
  IF NOT v_new_machine THEN
    SELECT id INTO o_report FROM reports
      WHERE machine_id = v_machine AND date = p_date AND computer_name = p_computer AND profile_id = o_profile;
  END IF;
  IF o_report IS NOT NULL THEN
    o_added := false;
    RETURN;
  END IF;
  IF v_current IS NOT NULL THEN
    IF ()sql" + IdentityChangeQuery("v_current", "o_profile") + R"sql() THEN
      o_changed_from := v_current;
    END IF;
  END IF;
  INSERT INTO reports (machine_id, date, computer_name, source, profile_id, codepage, note,
                       identity_change_from)
    VALUES (v_machine, p_date, p_computer, p_source, o_profile, p_codepage, p_note, NULLIF(o_changed_from, 0))
    ON CONFLICT DO NOTHING RETURNING id INTO o_report;
  IF o_report IS NULL THEN
    SELECT id INTO o_report FROM reports
      WHERE machine_id = v_machine AND date = p_date AND computer_name = p_computer AND profile_id = o_profile;
    IF o_report IS NULL THEN RAISE EXCEPTION 'the report row went missing'; END IF;
    o_added := false;
    o_changed_from := 0;
    RETURN;
  END IF;
  o_added := true;

  -- The machine's current report is its latest by date, and of one date the one added last.
  o_new_machines := 1;
  IF v_current IS NOT NULL THEN
    SELECT date, profile_id INTO v_date, v_old FROM reports WHERE id = v_current;
    IF v_old IS NULL THEN RAISE EXCEPTION 'a machine''s current report went missing'; END IF;
    IF v_date COLLATE "C" <= p_date COLLATE "C" THEN
      o_old_profile := v_old;
      o_old_machines := -1;
    ELSE
      o_new_machines := 0;
    END IF;
  END IF;
  IF o_new_machines <> 0 THEN
    UPDATE machines SET current_report = o_report WHERE id = v_machine;
  END IF;
  -- What the note of an identity change tells of the report before: its date and its adapters,
  -- read here rather than in round trips of their own.
  IF o_changed_from <> 0 THEN
    o_changed_date := v_date;
    SELECT coalesce(array_agg(pa.ordinal ORDER BY pa.position), '{}'),
           coalesce(array_agg(a.description ORDER BY pa.position), '{}'),
           coalesce(array_agg(a.driver ORDER BY pa.position), '{}'),
           coalesce(array_agg(a.device_name ORDER BY pa.position), '{}')
      INTO o_changed_ordinals, o_changed_descriptions, o_changed_drivers, o_changed_devices
      FROM profile_adapters AS pa JOIN adapters AS a ON a.id = pa.adapter_id WHERE pa.profile_id = v_old;
  END IF;
  EXCEPTION
    -- Trouble of the whole group's (a lock waited for too long, the server undoing the
    -- transaction): the statement fails, so that the server skips the rest of the pipeline it
    -- came in, which the group sends again.
    WHEN lock_not_available OR deadlock_detected OR serialization_failure THEN RAISE;
    WHEN OTHERS THEN
      o_state := SQLSTATE;
      o_message := SQLERRM;
  END;
END
$add$)sql";
}

// Locked first, in the order of their ids, so that adders ending their groups at once never wait
// for each other's profiles in a circle; the row a profile's report refers to is locked for key
// share only, which this lock leaves free.
std::string CountFunctionSql() {
  return R"sql(CREATE FUNCTION pg_temp.fleet_count(p_ids bigint[], p_machines bigint[], p_reports bigint[])
RETURNS void LANGUAGE plpgsql AS $count$
BEGIN
  PERFORM 1 FROM profiles WHERE id = ANY (p_ids) ORDER BY id FOR NO KEY UPDATE;
  UPDATE profiles AS p SET machines = p.machines + d.machines, reports = p.reports + d.reports
    FROM unnest(p_ids, p_machines, p_reports) AS d (id, machines, reports) WHERE p.id = d.id;
END
$count$)sql";
}

}  // namespace fleet
