-- The small test database of the demo search page: a flat list of contexts,
-- searched by exact name. Two rows share a name so that a search finds
-- several; one name holds an apostrophe.

BEGIN;

CREATE TABLE Contextes (
  Nom TEXT,
  Type TEXT,
  Objectif TEXT,
  Motivation TEXT
);
CREATE INDEX ContextesNom ON Contextes (Nom);

INSERT INTO Contextes (Nom, Type, Objectif, Motivation) VALUES
  ('Interview the stakeholders', 'Executable',
   'Collect the goals of each stakeholder in his or her own words.',
   'People state goals more freely in a one-to-one talk than in a meeting.'),
  ('Interview the stakeholders', 'Executable',
   'Collect the complaints of the café customers.',
   'Complaints point at goals that the current system misses.'),
  ('Select a goal discovery strategy', 'Choice',
   'Choose the source from which the goals will be discovered.',
   'Each source reveals different goals at a different cost.'),
  ('Specify the use cases', 'Plan',
   'Obtain a reviewed use case model of the system.',
   'Use cases are the form in which the developers expect the functional requirements.'),
  ('Check the stakeholders'' glossary', 'Executable',
   'Make sure every term of the stakeholders is defined once.',
   NULL),
  ('Prepare a naïve-reader walkthrough', 'Executable',
   'Make the document readable by someone who never saw it.',
   'A naïve reader finds the implicit assumptions that the authors no longer see.');

COMMIT;
